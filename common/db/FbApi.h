// Small RAII pieces over the Firebird OO API, shared by the classes of the layer.
#pragma once

#include <firebird/Interface.h>

#include <utility>

#include "db/DbError.h"

namespace db {

Firebird::IMaster* master();
Firebird::IUtil* util();

// Owns one reference of an interface and releases it unless it was handed back.
template <typename T>
class FbRef {
public:
    FbRef() = default;
    explicit FbRef(T* p) : m_p(p) {}
    FbRef(const FbRef&) = delete;
    FbRef& operator=(const FbRef&) = delete;
    FbRef(FbRef&& o) noexcept : m_p(std::exchange(o.m_p, nullptr)) {}
    FbRef& operator=(FbRef&& o) noexcept {
        if (this != &o) reset(std::exchange(o.m_p, nullptr));
        return *this;
    }
    ~FbRef() { reset(); }

    void reset(T* p = nullptr) {
        if (m_p) {
            if constexpr (requires(T * t) { t->release(); })
                m_p->release();
            else
                m_p->dispose();
        }
        m_p = p;
    }
    // For calls like commit/close/detach that release the interface themselves on success.
    T* take() { return std::exchange(m_p, nullptr); }
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T* m_p = nullptr;
};

// One status vector with the check-style wrapper; converts errors into DbError.
class Status {
public:
    Status();
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    ~Status();

    Firebird::CheckStatusWrapper* operator&() { return &m_wrapper; }
    bool failed() const;
    DbError error() const;  // the current error as an exception object
    void clear() { m_wrapper.clearException(); }

private:
    Firebird::IStatus* m_status;
    Firebird::CheckStatusWrapper m_wrapper;
};

}  // namespace db
