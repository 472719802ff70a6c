#pragma once
// Types of the institution methods of the data module.
#include "core/FieldAttrib.h"
