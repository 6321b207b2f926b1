// This test program's per-user folder lies in its own work folder.
#include "UserFolderEnvironment.h"
