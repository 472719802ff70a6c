#pragma once
// Types of the control-check methods of the data module.
#include "core/FieldAttrib.h"
