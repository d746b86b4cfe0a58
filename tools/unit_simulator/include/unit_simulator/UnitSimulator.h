#pragma once

#include "unit_simulator/RequestParsing.h"
#include "unit_simulator/StreamFormat.h"
#include "unit_simulator/Unit.h"
#include "unit_simulator/UnitConfig.h"
#include "unit_simulator/UnitTypes.h"
