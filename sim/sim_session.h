// One client connection's conversation with the emulator: logon state, encryption level and the
// functions the programs issue, each answered from (and applied to) the catalogue.
#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "sim_catalogue.h"
#include "sim_frame.h"
#include "sso_acceptor.h"

namespace sim {

class Session {
public:
    Session(Catalogue& catalogue, bool encrypt, std::string peerAddress)
        : catalogue_(catalogue), encrypt_(encrypt), peer_(std::move(peerAddress)) {}

    // The reply to one decoded request (level set for this session).
    Reply Handle(const Request& request);
    // The answer to a request the server does not carry out (an injected return code): the code
    // alone, at the session's level; nothing of the catalogue is read or changed.
    Reply Refuse(uint8_t returnCode) const;

    bool loggedOn() const { return user_ != nullptr; }
    // Accepts List-SSO with the service's keys (--keytab); without, single sign-on is refused.
    void EnableSingleSignOn(const SsoService* service) { sso_ = service; }

private:
    Reply Dispatch(const Request& request);
    // Whether the request's flags and payload size are those its function's row admits.
    static bool Admitted(const Request& request);
    Reply Logon(const Request& request);
    Reply IdServer();
    Reply InheritAccess(const Request& request);
    Reply ListCustomer();
    Reply ListMedia(const Request& request);
    Reply ListVolume(const Request& request);
    Reply GetVolume(const Request& request);
    Reply UpdateVolume(const Request& request, bool add);
    Reply ListRepository(const Request& request);
    // The records of one customer and media from a table keyed customer4 + media4 + ...
    template <class Record>
    Reply ListUnderMedia(const Request& request, const std::map<std::string, Record>& table);
    Reply WriteRepository(const Request& request, bool add);
    Reply ListCluster(const Request& request);
    Reply ListContainer();
    Reply ListAttributes(const Request& request);
    Reply GetAttributeType(const Request& request);
    Reply PutAttribute(const Request& request);
    Reply SplitBarcode(const Request& request);
    Reply GetGenericVolume(const Request& request);
    Reply WriteCustomer(const Request& request, bool add);
    Reply ListSso(const Request& request);
    User* SingleSignOnUser(const std::vector<uint8_t>& logon);

    Catalogue& catalogue_;
    bool encrypt_;
    bool encrypting_ = false;  // from the Logon reply on, with --encrypt
    std::string peer_;
    const User* user_ = nullptr;
    const SsoService* sso_ = nullptr;
    SsoSession ssoSession_;
};

}  // namespace sim
