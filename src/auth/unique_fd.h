// The descriptor owner lives with the other building blocks.
#pragma once

#include "common/unique_fd.h"
