#pragma once
// Multicast event: handlers are added and removed, and all of them run when it is raised.
// Raising works on a copy of the handler list, so a handler may add or remove handlers (including
// itself) while the event runs; a handler removed during the raise is not called afterwards.
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace ew {

template <class... Args>
class Event {
  public:
    using Handler = std::function<void(Args...)>;

    // Adds a handler; the returned id removes it. `owner` (optional) lets RemoveAll drop every handler of
    // one subscriber at once.
    int Add(Handler handler, const void* owner = nullptr) {
        auto e = std::make_shared<Entry>(Entry{nextId_++, owner, std::move(handler), true});
        entries_.push_back(e);
        return e->id;
    }
    void Remove(int id) {
        Erase([id](const Entry& e) { return e.id == id; });
    }
    void RemoveAll(const void* owner) {
        Erase([owner](const Entry& e) { return e.owner == owner; });
    }
    void Clear() {
        for (auto& e : entries_) e->live = false;
        entries_.clear();
    }
    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }

    void Invoke(Args... args) const {
        auto copy = entries_;
        for (auto& e : copy) {
            if (e->live && e->handler) e->handler(args...);
        }
    }
    void operator()(Args... args) const { Invoke(args...); }

  private:
    struct Entry {
        int id;
        const void* owner;
        Handler handler;
        bool live;
    };
    template <class Pred>
    void Erase(Pred pred) {
        auto it = std::remove_if(entries_.begin(), entries_.end(), [&](const std::shared_ptr<Entry>& e) {
            if (pred(*e)) {
                e->live = false;
                return true;
            }
            return false;
        });
        entries_.erase(it, entries_.end());
    }
    std::vector<std::shared_ptr<Entry>> entries_;
    int nextId_ = 1;
};

}  // namespace ew
