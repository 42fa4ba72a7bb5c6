#pragma once
// The connected Discord socket is a trust boundary: any local user can create a file named like
// the client's socket in a shared folder such as /tmp, and a client may stop reading or keep
// writing. These keep the worker's connection to the player's own client and bounded in time.

#include <chrono>

namespace quorvale::presence {

// A connect that the listener does not take, or a write that the client does not take, within
// this time fails: the search goes on to the next candidate, and the worker backs off as after
// any broken connection.
inline constexpr std::chrono::milliseconds kSendTimeout{5000};

// True when the process at the other end runs as our effective user (SO_PEERCRED).
bool peer_is_same_user(int fd);

// Makes a later connect and every later send on `fd` fail after `timeout` without progress.
bool set_send_timeout(int fd, std::chrono::milliseconds timeout);

// Reads and throws away whatever the client has sent so far (its replies are of no use to us,
// but left unread they fill the socket). Never blocks. False when the client has closed its end.
bool discard_incoming(int fd);

}  // namespace quorvale::presence
