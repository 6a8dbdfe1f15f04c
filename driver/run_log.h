// The run log CARDPEEK.TXT and its time stamp.
#pragma once

#include "format/text.h"

// "dd/mm/yyyy hh:mm:ss", the date read before the time.
Text getDateTimeString();
// Under /FILE: the notice, a key wait, the log created with its header.
void setUpLog();
