// Applying the configuration to a workspace.
#pragma once
#include "app/app_config.h"
#include "workspace/workspace.h"

// Copies the settings a workspace keeps for itself; nothing when either is missing.
void config_apply_to_workspace(AppConfig *config, Workspace *workspace);
