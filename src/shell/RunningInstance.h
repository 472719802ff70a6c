#pragma once
// The start of the program against one that already runs from the same
// executable: it is brought forward and this start ends; one that does not
// answer within answerMs is told to the user, who ends it (this start then
// goes on) or waits for it.
namespace qyv {
class SingleInstance;
}

// True: this start goes on as the program's one instance.
bool TakeSingleInstance(qyv::SingleInstance& Instance, int AnswerMs = 3000);
