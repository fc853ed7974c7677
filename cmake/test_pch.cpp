// Holds GoogleTest's precompiled header, which every test program reuses.
