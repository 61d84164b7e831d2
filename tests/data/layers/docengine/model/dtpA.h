#pragma once
#include "docengine/document/dtpB.h"
#include "platform/rtl/Streams.h"
