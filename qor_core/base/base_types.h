// Fixed-size integer and float names, small value records and helpers used by every layer.
#pragma once
#include <stdint.h>
#include <stddef.h>
#include <string.h>

// Everything here is stateless and header-only. The make functions store their arguments as given,
// without ordering or checking them, so a range whose min exceeds its max passes through
// unchanged.
typedef uint8_t u8;
typedef uint16_t u16;
typedef uint32_t u32;
typedef uint64_t u64;
typedef int8_t s8;
typedef int16_t s16;
typedef int32_t s32;
typedef int64_t s64;
typedef int32_t i32;
typedef int64_t i64;
typedef float f32;
typedef double f64;
typedef int32_t b32;

#define KB(n) ((u64)(n) << 10)
#define MB(n) ((u64)(n) << 20)
#define GB(n) ((u64)(n) << 30)
#define array_count(a) (sizeof(a) / sizeof((a)[0]))
// The chosen argument is evaluated twice, here and in max_of, so arguments must have no side
// effects.
#define min_of(a, b) ((a) < (b) ? (a) : (b))
#define max_of(a, b) ((a) > (b) ? (a) : (b))
#define clamp_of(lo, x, hi) ((x) < (lo) ? (lo) : (x) > (hi) ? (hi) : (x))
// Holds only for p a power of two, since the mask clears the low bits: 13 with p 8 gives 20 & ~7,
// which is 16.
#define align_up_pow2(x, p) (((x) + (p) - 1) & ~((u64)(p) - 1))
#define unused_var(x) (void)(x)

// A fatal programming error: never used for conditions that input can cause.
#if defined(_MSC_VER)
#define base_trap() __debugbreak()
#else
#define base_trap() __builtin_trap()
#endif
#define base_assert(c) do { if (!(c)) { base_trap(); } } while (0)

struct Vec2F32 { f32 x, y; };
struct Vec4F32 { f32 x, y, z, w; };
struct Rng1U64 { u64 min, max; };
struct Rng2F32 { Vec2F32 p0, p1; };

inline Vec2F32 vec2_make(f32 x, f32 y) { return Vec2F32{x, y}; }
inline Vec4F32 vec4_make(f32 x, f32 y, f32 z, f32 w) { return Vec4F32{x, y, z, w}; }
inline Rng1U64 rng1u64_make(u64 min, u64 max) { return Rng1U64{min, max}; }
inline Rng2F32 rng2f32_make(Vec2F32 p0, Vec2F32 p1) { return Rng2F32{p0, p1}; }
