// Declarations of every opcode handler named in the catalogue, gathered from
// the modules that own them.
#pragma once

#include "shell/input.h"
#include "shell/startup.h"
#include "shell/time_ops.h"
#include "vm/calls.h"
#include "vm/events.h"
