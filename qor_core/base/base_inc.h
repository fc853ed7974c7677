// Everything of the base layer in one include.
#pragma once
#include "base_types.h"
#include "base_arena.h"
#include "base_thread_context.h"
#include "base_string.h"
#include "base_format.h"
#include "base_cmdline.h"
#include "base_argv.h"
#include "base_os.h"
#include "base_log.h"
#include "base_fuzzy.h"
#include "base_json.h"
