// Declarations of every opcode handler named in the catalogue, gathered from
// the modules that own them.
#pragma once

#include "graphics/image_load.h"
#include "shell/startup.h"
