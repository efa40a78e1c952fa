// Declarations of every opcode handler named in the catalogue, gathered from
// the modules that own them.
#pragma once

#include "graphics/copy_ops.h"
#include "graphics/image_load.h"
#include "graphics/palette_ops.h"
#include "graphics/window_ops.h"
#include "shell/input.h"
#include "shell/startup.h"
#include "shell/time_ops.h"
#include "text/message_ops.h"
#include "text/wait_indicator.h"
#include "storage/archive.h"
#include "text/choice.h"
#include "text/input_rules.h"
#include "vm/arithmetic.h"
#include "vm/calls.h"
#include "vm/characters.h"
#include "vm/control_flow.h"
#include "vm/events.h"
#include "vm/strings.h"
#include "vm/variable_blocks.h"
#include "devwin/trace.h"
