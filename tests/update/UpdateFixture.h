#pragma once
// A program folder, private settings and dialogs (the shell's fixture) with
// the session, the server client and a fake update server.
#include "FakeExchangeServer.h"
#include "ShellFixture.h"
#include "exchange/HTTPManager.h"

class UpdateFixture : public ShellFixture {
 public:
  void SetUp() override {
    ShellFixture::SetUp();
    makeSession();
    server = std::make_unique<qyvtest::FakeExchangeServer>();
    gSession->ServerHost = server->baseUrl();
    gHTTPManager = new THTTPManager;
  }
  void TearDown() override {
    delete gHTTPManager;
    gHTTPManager = nullptr;
    server.reset();
    ShellFixture::TearDown();
  }

  std::unique_ptr<qyvtest::FakeExchangeServer> server;
};
