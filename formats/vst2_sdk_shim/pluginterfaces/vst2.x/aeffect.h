// The VST2 wrapper expects the classic SDK layout; Debian's fst-dev headers provide the same
// interface under another name.
#pragma once
#include <pluginterfaces/fst/aeffect.h>
