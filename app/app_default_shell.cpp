// The default shell choice between the configuration and the profile code.
#include "app/app_default_shell.h"

ShellDefaultChoice config_default_shell_choice(const AppConfig *config) {
  ShellDefaultChoice choice = {};
  choice.index = config->default_shell_idx;
  // Capped one short of the zeroed array, so the name stays terminated even when the stored length
  // is too large.
  choice.name_len = min_of(config->default_shell_name_len, (u32)sizeof(choice.name) - 1);
  memcpy(choice.name, config->default_shell_name, choice.name_len);
  choice.split_shell_mode = config->split_shell_mode;
  return choice;
}

b32 config_store_default_shell(AppConfig *config, const ShellDefaultChoice *choice) {
  u32 n = min_of(choice->name_len, (u32)CONFIG_NAME_CAPACITY - 1);
  // Compared before the fields below are overwritten; memcmp runs only once the lengths are equal,
  // so n covers both names.
  b32 changed = config->default_shell_idx != choice->index || config->default_shell_name_len != n ||
                memcmp(config->default_shell_name, choice->name, n) != 0;
  config->default_shell_idx = choice->index;
  // Clearing the whole array first leaves no tail when a shorter name replaces a longer one.
  memset(config->default_shell_name, 0, sizeof(config->default_shell_name));
  memcpy(config->default_shell_name, choice->name, n);
  config->default_shell_name_len = n;
  return changed;
}

b32 app_default_shell_resolve(AppConfig *config, ShellProfileList *list, ShellDefaultChoice *choice) {
  *choice = config_default_shell_choice(config);
  profile_resolve_default(list, choice);
  return config_store_default_shell(config, choice);
}
