// The daemon's records as the core holds them: protocol records, the connected client, and the
// client's own rows of daemon lists (status, labels, watch directories, disks, hook runs).
#pragma once

#include "quillet/client/daemon_client.hpp"
#include "quillet/client/daemon_rows.hpp"
#include "quillet/protocol/messages.hpp"
