#pragma once
// An object one window or operation makes and frees, reached by the rest of
// the code through a global that stays a plain, non-owning alias: the alias
// points at the object from when it is made until it is freed (also while it
// is freed), and is cleared then unless it points elsewhere by that time.
#include <memory>
#include <utility>

// Alias is T* or a guarded pointer to T.
template <class T, class Alias = T*>
class TAliased {
 public:
  explicit TAliased(Alias& alias) : alias_(alias) {}
  TAliased(const TAliased&) = delete;
  TAliased& operator=(const TAliased&) = delete;
  ~TAliased() { Free(); }

  // Frees what it holds and makes a new one, which the alias then names.
  template <class... Args>
  T& Make(Args&&... args) {
    Free();
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    alias_ = p_.get();
    return *p_;
  }
  void Free() {
    if (!p_) return;
    const bool named = alias_ == p_.get();
    p_.reset();
    if (named) alias_ = nullptr;
  }
  T* get() const { return p_.get(); }
  explicit operator bool() const { return p_ != nullptr; }

 private:
  Alias& alias_;
  std::unique_ptr<T> p_;
};
