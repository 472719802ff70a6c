/*
 * Makes, adopts and frees the six process-wide objects through TOwned holders, each bound to its
 * global alias. Free first adopts whatever each alias points at, so objects installed by someone
 * else are freed as well; a holder's earlier object is released then, not freed.
 */
#include "shell/ProcessObjects.h"

#include "core/Session.h"
#include "core/Utils.h"
#include "exchange/FSManager.h"
#include "exchange/HTTPManager.h"
#include "exchange/XMLManager.h"
#include "shell/AppControl.h"

TProcessObjects::TProcessObjects() = default;
TProcessObjects::~TProcessObjects() = default;

void TProcessObjects::Create() {
  appControl_.MakeOrTake(gAppControl);
  session_.MakeOrTake(gSession);
  utils_.MakeOrTake(gUtils);
  xmlManager_.MakeOrTake(gXMLManager);
  fsManager_.MakeOrTake(gFSManager);
  httpManager_.MakeOrTake(gHTTPManager);
}

void TProcessObjects::TakeInstalled() {
  appControl_.Take(gAppControl);
  session_.Take(gSession);
  utils_.Take(gUtils);
  xmlManager_.Take(gXMLManager);
  fsManager_.Take(gFSManager);
  httpManager_.Take(gHTTPManager);
}

void TProcessObjects::Free() {
  TakeInstalled();
  session_.Free();
  utils_.Free();
  xmlManager_.Free();
  fsManager_.Free();
  httpManager_.Free();
  // Term runs only after the other five objects are gone, and gAppControl is freed last.
  if (gAppControl) gAppControl->Term();
  appControl_.Free();
}
