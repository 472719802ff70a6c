#pragma once
// The process-wide helpers an exchange run reaches through its globals, made
// for a test as the run makes them and freed in the reverse order.
#include "core/Utils.h"
#include "core/base/Aliased.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"

struct TExchangeManagers {
  TExchangeManagers() {
    utils.Make();
    xml.Make();
    fs.Make();
    http.Make();
  }
  TAliased<TUtils> utils{gUtils};
  TAliased<TXMLManager> xml{gXMLManager};
  TAliased<TFSManager> fs{gFSManager};
  TAliased<THTTPManager> http{gHTTPManager};
};
