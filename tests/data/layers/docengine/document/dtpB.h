#pragma once
#include "docengine/model/dtpA.h"
