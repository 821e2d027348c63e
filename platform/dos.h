#pragma once
// The DOS services now live in platform/dos/.
#include "platform/dos/dos.h"
