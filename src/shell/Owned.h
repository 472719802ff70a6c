#pragma once
// An owner of one process-wide object whose global pointer (the one the code
// reads) stays a plain alias: the owner sets it when it makes or takes the
// object and clears it when it frees it. The alias may be of a base class.
#include <memory>
#include <utility>

template <class T, class A = T>
class TOwned {
 public:
  TOwned() = default;
  TOwned(const TOwned&) = delete;
  TOwned& operator=(const TOwned&) = delete;
  ~TOwned() { Free(); }

  template <class... Args>
  void Make(A*& alias, Args&&... args) {
    Free();
    p_ = std::make_unique<T>(std::forward<Args>(args)...);
    alias_ = &alias;
    alias = p_.get();
  }
  // Makes the object unless one is installed; one installed by someone else
  // (tests install their own) is taken over.
  void MakeOrTake(A*& alias) {
    Take(alias);
    if (!alias) Make(alias);
  }
  // Takes over the object the alias points at, if any.
  void Take(A*& alias) {
    if (alias_ == &alias && alias == p_.get()) return;
    (void)p_.release();  // replaced behind the owner's back: no longer its own
    p_.reset(alias);
    alias_ = &alias;
  }
  // Frees the object (while it is freed the alias still points at it) and
  // clears the alias. One the alias no longer points at was freed or replaced
  // by someone else and is left alone.
  void Free() {
    if (!alias_) return;
    if (*alias_ == p_.get()) {
      p_.reset();
      *alias_ = nullptr;
    } else {
      (void)p_.release();
    }
    alias_ = nullptr;
  }
  T* get() const { return p_.get(); }

 private:
  std::unique_ptr<T> p_;
  A** alias_ = nullptr;
};
