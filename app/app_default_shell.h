// The default shell choice as the configuration keeps it (its name, its index
// and the split shell mode): read into the profile code's record, resolved
// against the discovered profiles, and stored back so that the next save
// writes what was chosen.
#pragma once
#include "app/app_config.h"
#include "session/shell_profiles.h"

// The stored choice as the profile code takes it.
ShellDefaultChoice config_default_shell_choice(const AppConfig *config);
// Writes a choice's index and name into the configuration; 1 when either changed.
b32 config_store_default_shell(AppConfig *config, const ShellDefaultChoice *choice);
// Reads the stored choice into choice, resolves the default profile from it
// (profile_resolve_default, which also sets the default shell command) and
// stores the result in the configuration. Returns 1 when the configuration changed.
b32 app_default_shell_resolve(AppConfig *config, ShellProfileList *list, ShellDefaultChoice *choice);
