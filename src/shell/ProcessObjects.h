#pragma once
// The process-wide objects of a session that the start-up makes and the close
// actions free; the globals gAppControl, gSession, gUtils, gXMLManager,
// gFSManager and gHTTPManager are aliases of these.
#include "shell/Owned.h"

class TAppControl;
class TSession;
class TUtils;
class TXMLManager;
class TFSManager;
class THTTPManager;

class TProcessObjects {
 public:
  TProcessObjects();
  // Frees what is left, in the reverse order of making.
  ~TProcessObjects();
  // Makes them in the order above; one installed already (tests install
  // their own) is taken over.
  void Create();
  // Frees gSession, gUtils, gXMLManager, gFSManager and gHTTPManager in this
  // order, ends the application (TAppControl::Term) and frees gAppControl;
  // every one installed, made here or not.
  void Free();

 private:
  void TakeInstalled();

  TOwned<TAppControl> appControl_;
  TOwned<TSession> session_;
  TOwned<TUtils> utils_;
  TOwned<TXMLManager> xmlManager_;
  TOwned<TFSManager> fsManager_;
  TOwned<THTTPManager> httpManager_;
};
