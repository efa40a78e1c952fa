// Declarations of every opcode handler named in the catalogue, gathered from
// the modules that own them.
#pragma once

#include "shell/startup.h"
#include "vm/calls.h"
#include "vm/events.h"
