#pragma once

#include "platform/net/transport.h"

#include <memory>

namespace platform {

/// The transport over the local network, on ENet: one other player at most, two channels (one
/// reliable and ordered, one unreliable and sequenced), packets of at most a few hundred bytes,
/// and a peer that stops answering dropped after a few seconds.
std::unique_ptr<Transport> CreateEnetTransport(Log& log);

}
