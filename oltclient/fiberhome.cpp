#include "oltclient/fiberhome.h"

namespace oltclient {

Fiberhome& Default() {
  // Built on first use and never destroyed: the client outlives every
  // user, so nothing depends on the order of destructors at exit.
  static Fiberhome* const client = new Fiberhome{{fhType::Snmp}, {}, {}, {}, 0};
  return *client;
}

}  // namespace oltclient
