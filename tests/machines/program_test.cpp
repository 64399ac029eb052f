// The built program on the further machines: the two historic messages with
// their settings as a user types them, a message key with the reflector's
// letter, and the trace of a machine with an entry wheel and a reflector
// that takes part.
#include <string>
#include <vector>

#include "tests/machines/machine_setup.h"
#include "tests/support/program_run.h"
#include <gtest/gtest.h>

namespace tromlex::test {
namespace {

using tromlex::testing::ProgramResult;
using tromlex::testing::RunProgram;
using tromlex::testing::RunSpec;
using tromlex::testing::ScratchDir;

struct BatchRun {
  const char* what;
  std::vector<std::string> args;  // the source is src.txt, the target OUT.TXT
  const char* source;
  const char* target;
};

const BatchRun kRuns[] = {
    {"Enigma I, 1930 manual: the indicator from FOL, then the text from ABL",
     {"-MI", "-UA", "-W213", "-RXMV", "-SAMFINVPSTUWZ", "-GFOL", "-A1ABL"},
     "FEIND LIQEI NFANT ERIEK OLONN EBEOB AQTET XANFA NGSUE DAUSG ANGBA ERWAL DEXEN DEDRE "
     "IKMOS TWAER TSNEU STADT\n",
     "PKPJXIGCDSEAHUGWTQGRKVLFGXUCALXVYMIGMMNMFDXTGNVHVRMMEVOUYFZSLRHDRRXFJWCFHUHMUNZEFRDISIKBGP"
     "MYVXUZ\r\n"},
    {"Enigma I, 1930 manual: the receiver reads the indicator from FOL",
     {"-MI", "-UA", "-W213", "-RXMV", "-SAMFINVPSTUWZ", "-GFOL"},
     "PKPJXI\n",
     "ABLABL\r\n"},
    {"Railway, 1940: Turing's message deciphered",
     {"-MR", "-W312", "-RZQPM", "-GJEZA"},
     "QSZVI DVMPN EXACM RWWXU IYOTY NGVVX DZ\n",
     "DEUTSQETRUPPENSINDJETZTINENGLAND\r\n"},
    {"K, the trace names the entry wheel's contact and the reflector's setting",
     {"-MK", "-D"},
     "AA",
     " A [AAAB] J>RZW:P:BEP<H = H\r\n A [AAAC] J>ADS:K:LBD<W = W\r\n"},
    {"G-312, the moving reflector in the trace",
     {"-MG", "-D"},
     "A",
     " A [BBBB] J>EPJ:G:VTD<E = E\r\n"},
};

TEST(Program, FurtherMachinesInBatchMode) {
  for (const BatchRun& r : kRuns) {
    SCOPED_TRACE(r.what);
    ScratchDir dir;
    dir.Write("src.txt", r.source);
    RunSpec spec;
    spec.args = r.args;
    spec.args.push_back("-ZOUT.TXT");
    spec.args.push_back("src.txt");
    spec.cwd = dir.path();
    const ProgramResult result = RunProgram(spec);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(dir.Read("OUT.TXT"), r.target);
  }
}

// A message key on a machine with a settable reflector has four letters, the
// first of them the reflector's: the key is enciphered twice from the basic
// setting, the text from the key.
TEST(Program, MessageKeyIncludesTheReflector) {
  ScratchDir dir;
  dir.Write("src.txt", "HELLO\n");
  RunSpec spec;
  spec.args = {"-MG", "-GQRST", "-A1XBCD", "-ZOUT.TXT", "src.txt"};
  spec.cwd = dir.path();
  const ProgramResult result = RunProgram(spec);
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_NE(result.out.find("Startstellung: XBCD"), std::string::npos) << result.out;
  Machine key("MG GQRST"), text("MG GXBCD");
  std::string expected;
  for (char c : std::string("XBCDXBCD"))
    expected += IndexLetter(PressKeyQuietly(key.state(), LetterIndex(c)));
  for (char c : std::string("HELLO"))
    expected += IndexLetter(PressKeyQuietly(text.state(), LetterIndex(c)));
  EXPECT_EQ(dir.Read("OUT.TXT"), expected + "\r\n");
}

}  // namespace
}  // namespace tromlex::test
