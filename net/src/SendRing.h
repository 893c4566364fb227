// Sends to many sockets handed to the kernel together: one kernel entry for all the writes an I/O
// thread's flush starts, instead of one entry each. Every send is non-blocking: what the kernel cannot
// take at once comes back as the send's result (a short count, or -EAGAIN), and its owner carries on
// the usual way. One ring per thread, used by that thread only.
#pragma once

#include <sys/uio.h>

#include <cstddef>
#include <memory>
#include <vector>

namespace net {

class SendRing {
  public:
    // A send's socket and what to do when the send is done: `result` is the bytes the kernel took, or
    // -errno.
    struct Done {
        virtual ~Done() = default;
        // The socket's descriptor at the submit, -1 when it was closed meanwhile. Read then and not
        // when queued: a descriptor closed meanwhile may already be another connection's.
        virtual int Handle() const = 0;
        virtual void Sent(int result) = 0;
    };
    static constexpr unsigned kMaxPieces = 16;  // buffers of one send

    SendRing();
    ~SendRing();
    SendRing(const SendRing&) = delete;
    SendRing& operator=(const SendRing&) = delete;

    // False when this system gives no ring (an old kernel, or one that forbids it); then nothing may
    // be queued.
    bool Open(unsigned entries);
    bool open() const { return ring_ != nullptr; }
    // Queues a send of up to kMaxPieces buffers, which stay valid until its `Sent` has run.
    void Queue(const iovec* pieces, unsigned n, std::unique_ptr<Done> done);
    bool empty() const { return queued_.empty(); }
    // Submits everything queued, then runs each send's `Sent` in the order they were queued. Sends
    // queued by those calls go in the next Submit. A send the kernel never took comes back as
    // -EAGAIN, one whose socket was closed as -EBADF; if the ring fails, it closes, and open() turns
    // false.
    void Submit();
    // Drops what is queued without sending it (the thread has stopped).
    void Clear() { queued_.clear(); }

  private:
    struct Queued {
        unsigned n;
        iovec pieces[kMaxPieces];
        std::unique_ptr<Done> done;
        int result;
    };
    struct Ring;
    std::unique_ptr<Ring> ring_;
    unsigned entries_ = 0;
    std::vector<Queued> queued_, sending_;
    std::vector<std::size_t> taken_;  // the entries of one round, in the order handed to the kernel
};

}  // namespace net
