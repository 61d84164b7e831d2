#pragma once
#include "app/window/MainWindow.h"
#include "docengine/model/dtpA.h"
