// The remote-call tasks that the core's handlers start.
#pragma once

#include "remote/remote_tasks.hpp"
