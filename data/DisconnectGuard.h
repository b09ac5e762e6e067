#pragma once

// Calls Disconnection on a data access (clsQueryDataAccess, clsPersistentDataAccess) when the scope
// ends, however it ends: a look-up or a read closes what it opened.
template <typename Access>
class DisconnectGuard {
public:
    explicit DisconnectGuard(Access &access) : m_access(access) {}
    ~DisconnectGuard() { m_access.Disconnection(); }
    DisconnectGuard(const DisconnectGuard &) = delete;
    DisconnectGuard &operator=(const DisconnectGuard &) = delete;

private:
    Access &m_access;
};
