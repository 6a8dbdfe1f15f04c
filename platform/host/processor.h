// The processor test on the host (processor.cpp): the processor model is
// set by the program's main from --cpu; the core's FLAGS test
// (platform.h) reads it.
#pragma once

#include "platform/host/options.h"

void setCpuModel(CpuModel model);
