#include "oltclient/fiberhome.h"

namespace oltclient {

Fiberhome& Default() {
  // Built on first use (thread safe), never destroyed: the client outlives
  // every user, including a producer task still closing its connections
  // while the process exits.
  static Fiberhome* const client = new Fiberhome{{fhType::Snmp}, {}, {}, {}, 0};
  return *client;
}

}  // namespace oltclient
