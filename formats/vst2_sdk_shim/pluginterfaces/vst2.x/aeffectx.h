// See aeffect.h: the extended interface comes from the same fst-dev header set.
#pragma once
#include <pluginterfaces/fst/aeffectx.h>
