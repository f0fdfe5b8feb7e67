#pragma once

#include "platform/folder/temp_folder.h"
#include "platform/result/result.h"

// A private folder for one run of drennet inside the per-user temporary
// folder ("drennet-<pid>-XXXXXX"), removed with everything in it when its
// owner dies. A run that was killed cannot remove its own; this first
// removes every such folder whose process is gone.
platform::result<platform::temp_folder> create_work_folder();
