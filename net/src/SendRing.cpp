#include "SendRing.h"

#include <liburing.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace net {

struct SendRing::Ring {
    io_uring ring{};
    std::vector<msghdr> headers;
    ~Ring() { io_uring_queue_exit(&ring); }
};

SendRing::SendRing() = default;
SendRing::~SendRing() = default;

bool SendRing::Open(unsigned entries) {
    auto r = std::make_unique<Ring>();
    io_uring_params p{};
    // One thread submits, and it reaps at once: no kernel worker is asked to run completions for it.
    p.flags = IORING_SETUP_SUBMIT_ALL | IORING_SETUP_COOP_TASKRUN | IORING_SETUP_SINGLE_ISSUER;
    if (io_uring_queue_init_params(entries, &r->ring, &p) < 0) {
        p = {};
        if (io_uring_queue_init_params(entries, &r->ring, &p) < 0) return false;
    }
    entries_ = r->ring.sq.ring_entries;
    r->headers.resize(entries_);
    ring_ = std::move(r);
    return true;
}

void SendRing::Queue(const iovec* pieces, unsigned n, std::unique_ptr<Done> done) {
    auto& q = queued_.emplace_back();
    q.n = std::min(n, kMaxPieces);
    std::copy(pieces, pieces + q.n, q.pieces);
    q.done = std::move(done);
    q.result = -EIO;
}

void SendRing::Submit() {
    if (queued_.empty()) return;
    sending_.swap(queued_);
    io_uring* ring = &ring_->ring;
    for (std::size_t next = 0; next < sending_.size();) {
        taken_.clear();
        for (; next < sending_.size() && taken_.size() < entries_; ++next) {
            auto& q = sending_[next];
            const int fd = q.done->Handle();
            if (fd < 0) {
                q.result = -EBADF;
                continue;
            }
            msghdr& h = ring_->headers[taken_.size()];
            h = {};
            h.msg_iov = q.pieces;
            h.msg_iovlen = q.n;
            io_uring_sqe* sqe = io_uring_get_sqe(ring);
            io_uring_prep_sendmsg(sqe, fd, &h, MSG_DONTWAIT | MSG_NOSIGNAL);
            io_uring_sqe_set_data64(sqe, next);
            taken_.push_back(next);
        }
        // A non-blocking send on a socket completes while it is submitted; reaping finds it done.
        // The kernel takes the entries in order, so those after the last one taken were never sent.
        std::size_t submitted = 0;
        for (int tries = 0; submitted < taken_.size() && tries < 100; ++tries) {
            const int r = io_uring_submit(ring);
            if (r > 0)
                submitted += static_cast<std::size_t>(r);
            else if (r != -EINTR && r != -EAGAIN && r != -EBUSY && r != 0)
                break;
        }
        for (std::size_t seen = 0; seen < submitted;) {
            io_uring_cqe* cqe = nullptr;
            const int r = io_uring_wait_cqe(ring, &cqe);
            if (r == -EINTR) continue;
            if (r < 0) break;  // what was not reaped keeps its -EIO: it may have been sent, or part of it
            sending_[io_uring_cqe_get_data64(cqe)].result = cqe->res;
            io_uring_cqe_seen(ring, cqe);
            ++seen;
        }
        if (submitted < taken_.size()) {
            // The ring is unusable. It goes, with the entries it did not take; those were never sent and
            // go the usual way, as do all of this thread's sends from now on.
            for (std::size_t i = submitted; i < taken_.size(); ++i) sending_[taken_[i]].result = -EAGAIN;
            for (std::size_t i = next; i < sending_.size(); ++i) sending_[i].result = -EAGAIN;
            ring_.reset();
            break;
        }
    }
    for (auto& q : sending_) q.done->Sent(q.result);
    sending_.clear();
}

}  // namespace net
