// The published vectors of the historic machines, one table: the machine set
// up through the option language as a user types it, the text enciphered
// key by key (PressKey) and through the batch fast path.
#include "engine/fastpath.h"
#include "options/options.h"
#include "options/session.h"
#include "runtime/headless.h"

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace tromlex {
namespace {

struct Vector {
  const char* name;
  const char* settings;  // option string after "M3 S*"
  const char* text;      // letters count, everything else is dropped
  const char* expected;
};

// The plain text of the peer test suite's long vectors.
#define BOOT_KLAR                                                                        \
  "boot klar x bei j schnoor j etwa zwo siben x nov x sechs nul cbm x proviant bis zwo " \
  "nul x dez x benoetige glaeser y noch vier klar x stehe marqu bruno bruno zwo funf x " \
  "lage wie j schaefer j x nnn www funf y eins funf mb steigend y gute sicht vvv j rasch"

const Vector kVectors[] = {
    // Enigma I.
    {"I, instruction manual 1930, indicator from FOL", "MI UA W213 RXMV SAMFINVPSTUWZ GFOL",
     "ABLABL", "PKPJXI"},
    {"I, instruction manual 1930", "MI UA W213 RXMV SAMFINVPSTUWZ GABL",
     "GCDSE AHUGW TQGRK VLFGX UCALX VYMIG MMNMF DXTGN VHVRM MEVOU YFZSL RHDRR XFJWC FHUHM "
     "UNZEF RDISI KBGPM YVXUZ",
     "FEIND LIQEI NFANT ERIEK OLONN EBEOB AQTET XANFA NGSUE DAUSG ANGBA ERWAL DEXEN DEDRE "
     "IKMOS TWAER TSNEU STADT"},
    {"I, Barbarossa 1941 part 1", "MI UB W245 RBUL SAVBSCGDLFUHZINKMOWRX GBLA",
     "EDPUD NRGYS ZRCXN UYTPO MRMBO FKTBZ REZKM LXLVE FGUEY SIOZV EQMIK UBPMM YLKLT TDEIS "
     "MDICA GYKUA CTCDO MOHWX MUUIA UBSTS LRNBZ SZWNR FXWFY SSXJZ VIJHI DISHP RKLKA YUPAD "
     "TXQSP INQMA TLPIF SVKDA SCTAC DPBOP VHJK",
     "AUFKL XABTE ILUNG XVONX KURTI NOWAX KURTI NOWAX NORDW ESTLX SEBEZ XSEBE ZXUAF FLIEG "
     "ERSTR ASZER IQTUN GXDUB ROWKI XDUBR OWKIX OPOTS CHKAX OPOTS CHKAX UMXEI NSAQT DREIN "
     "ULLXU HRANG ETRET ENXAN GRIFF XINFX RGTX"},
    {"I, Barbarossa 1941 part 2", "MI UB W245 RBUL SAVBSCGDLFUHZINKMOWRX GLSD",
     "SFBWD NJUSE GQOBH KRTAR EEZMW KPPRB XOHDR OEQGB BGTQV PGVKB VVGBI MHUSZ YDAJQ IROAX "
     "SSSNR EHYGG RPISE ZBOVM QIEMM ZCYSG QDGRE RVBIL EKXYQ IRGIR QNRDN VRXCY YTNJR",
     "DREIG EHTLA NGSAM ABERS IQERV ORWAE RTSXE INSSI EBENN ULLSE QSXUH RXROE MXEIN SXINF "
     "RGTXD REIXA UFFLI EGERS TRASZ EMITA NFANG XEINS SEQSX KMXKM XOSTW XKAME NECXK"},
    {"I, double step on a real machine", "MI UB W123 RAAA GMEU", "AAAAA", "GDXTZ"},
    {"M3, double step on a real machine", "M3 UB W123 RAAA GMEU", "AAAAA", "GDXTZ"},
    // Enigma K and Swiss K.
    {"K, enigma4j", "MK W123 RZABC GCBAZ", "SECRETMESSAGE", "KFLHZQOPKOSIO"},
    {"K, cryptii", "MK W321 RDBCD GGAQL", BOOT_KLAR,
     "naddr epxco cfqvk vtibm zabnh qyapp vlsyv cgqtu rzfri uhzwc ftcrg typgq bepkv valrn "
     "smdnr pahuk gehpp xgihu phtov pglog cekly bjarh zcfyh xhgkj fxnmg ogtik wnfzj wjtuu "
     "kdptz qzfhh qjyku mywwf eijun wkdmq phzci kwded agcsf msdzz eqpog z"},
    {"Swiss K, enigma4j", "MS W123 RZABC GCBAZ", "SECRETMESSAGE", "NGOHGZKGZIISX"},
    {"Swiss K, cryptii", "MS W132 RYMTI GGAFA", BOOT_KLAR,
     "cpyxo ejays krqnd stlik ehsol eqglw pvjah tltks iahvd gktbc unxnn ihfkl edhxa fmcpx "
     "kypmd uxajr vsrqz lyipd kdzrk tsezp oivyp pjtnu dpkkk uzopl pvets pbfxh nhlgv whbzp "
     "nmohm sbbyf hmleb yembt djope eugin rtvns hwuof jzcne exoyo vcsqq m"},
    // Railway.
    {"Railway, Turing's treatise 1940", "MR W312 RZQPM GJEZA",
     "QSZVI DVMPN EXACM RWWXU IYOTY NGVVX DZ", "DEUTS QETRU PPENS INDJE TZTIN ENGLA ND"},
    {"Railway, enigma4j", "MR W123 RZABC GCBAZ", "SECRETMESSAGE", "JYLAZZQVIBZED"},
    {"Railway, cryptii", "MR W231 RPHVU GJVRP", BOOT_KLAR,
     "cncno zbgcj tqmpw exdtm lkpxf abyib lbpmx bewro kdpqk xgqog oqjpo gxoxs onyka yoepk "
     "jqmso fseve cvjml ubsae gljaa dpeuw vfbbg yoprs xrvhx luuvz iydns kdlcm omfkn chlnh "
     "bqtvp frfqr gdmvq fhbzs gaxlw tjyzo jvasq wghhm rtqae ouxgl whuqr c"},
    // Tirpitz.
    {"T I-II-III, enigma4j", "MT W123 RZABC GCBAZ", "SECRETMESSAGE", "UIWVIPTFYCBVB"},
    {"T IV-V-VI, enigma4j", "MT W456 RZABC GCBAZ", "SECRETMESSAGE", "YKHUMXCHLQQTU"},
    {"T VII-VIII-I, enigma4j", "MT W781 RZABC GCBAZ", "SECRETMESSAGE", "XDDSFDZIZIKQA"},
    {"T, cryptii", "MT W572 RAHYY GNVYO", BOOT_KLAR,
     "ipppb cnkhd xezbe kzhjw zaysd jldlq jwmey theau pqaix pxuhq dorzu uyepp xnuyo vskmr "
     "dczuo usgxo plfki wiwvc xwpqx gtfqp nzafp xfeta obmma eemjc skaxj zdvjb euzyb cnpji "
     "nxtap gqisc qthhw zfkrf lddbl qnpgy rxobd jcbre uteuf mxfek wlcgq m"},
    // The counter machines.
    {"G-312, enigma4j", "MG W123 RZABC GCBAZ", "SECRETMESSAGE", "NCVNHMGYXHZQV"},
    {"G-312, cryptii", "MG W231 RACEU GNGRQ", BOOT_KLAR,
     "utxpn hnade ffwwb lvwbh znszd eocte yokzm viiaa tynod efuys slwke pqrav nbepu hyspa "
     "evhxq kydob qqqsd briie iqxhs mmchl sigan ngerd ggwga yratn dqoez wmbif psnki hkobb "
     "uokef ubfiv lkyzy vhlkw cmbmz gldug wnovd cbakz zlkrd qxfzw dmzix t"},
    {"G-312, CTF", "MG W213 RZFPA GKLQL", "QBHBH ZRMUA GFBLD OCQBV", "DERFL AGIST SAUER KRAUT"},
    {"G-260, cryptii", "MA W231 RACEU GNGRQ", BOOT_KLAR,
     "plire qoovl koejf jdlrx huwlb sjbzs rzulk usozv zxmpi cdcfm qjwun fuarh ijqll izgho "
     "qsgcv arzvw gxznt niwjw cuzsh tfcqj fnlxy vheqs mijws kpgzd ybuck inhoh avzlq egugm "
     "ivqem nhzwu lpafq rympp yirax qxpwv dxtmf swbdo oslti sejrn xuhpk q"},
    {"G-111, cryptii", "MU W251 RACEU GNGRQ", BOOT_KLAR,
     "rjucc xxsud uvzbr ivbef btplu omcxw mxoig lqywb isigt dkoqo lzjtc zfihl mqjyy qjrrz "
     "vgahh gllot jcviq wcquj bdrpc jsxhc spdaf dlxfq rfhpv ofeix jxtfm gnore bvjmb hamge "
     "pylrd hlaix hrmgy rokvp zabvx dbxut qcglm mtvzt vhjap aedwy zmttm l"},
    {"A-865, cryptii", "MZ W231 RACEU GNGRQ", BOOT_KLAR,
     "cssfs pfigp nczhl oznbo ckyqj yrmlh ulcfy amsjx hibgs wgiby xgcqb mmssv cujkx svvvb "
     "hrotj eplxl qssmb usneo mgeff aptjb utari wbols tiowi jgxps usosf ugvbs qiqqc olihq "
     "wrkgt ghkqk yrone chqti pqcig enrvn knajx bzwss jgepi auspi iwjxf b"},
    {"G31, enigma4j", "MZ W123 RZABC GCBAZ", "SECRETMESSAGE", "KDJWGYSJWZPKZ"},
    // Norway and the Sondermaschine.
    {"Norway, cryptii", "MN W231 RCEU GGRQ", BOOT_KLAR,
     "lxjyl vugix wxrfq ydfae yqhto dttxv mbglk vohmb uqffh iepve bpfly gqduq ygujc oxuoc "
     "eynjt jwlzh tpjxu khhnx zhwcl gphui izwfu wsuzp ollmh wrsll edwka letaa rtmfv uzxyg "
     "degtc huitb hgezb krpti xjeqt bdcnl caydc psqrs nnyms xaepc gxldy x"},
    {"Sondermaschine", "MO W123 RAAA GAAA", "UADENIS", "GKKDJTA"},
    // UKW-D, in both notations.
    {"I, UKW-D in German notation", "MI UDAZBCDEFGHIKLMNOPQRSTUVWX W123 RABC GBAZ", "SECRETMESSAGE",
     "YNVMSXWUAPJWZ"},
    {"I, UKW-D in Bletchley notation", "MI UDACDEFGHIJKLMNPQRSTUVWXYZ W123 RABC GBAZ",
     "SECRETMESSAGE", "YNVMSXWUAPJWZ"},
    {"KD, UKW-D in German notation", "MC UDAZBCDEFGHIKLMNOPQRSTUVWX W123 RABC GBAZ",
     "SECRETMESSAGE", "BSQSNCBFOMHZF"},
    {"KD, UKW-D in Bletchley notation", "MC UDACDEFGHIJKLMNPQRSTUVWXYZ W123 RABC GBAZ",
     "SECRETMESSAGE", "BSQSNCBFOMHZF"},
    // The Uhr.
    {"I, cables AB CD ... ST", "MI UA W123 RABC GBAZ SABCDEFGHIJKLMNOPQRST", "SECRETMESSAGE",
     "FFPBIWWATDBCG"},
    {"I, Uhr 00", "MI UA W123 RABC GBAZ S00ABCDEFGHIJKLMNOPQRST", "SECRETMESSAGE", "FFPBIWWATDBCG"},
    {"I, Uhr 01", "MI UA W123 RABC GBAZ S01ABCDEFGHIJKLMNOPQRST", "SECRETMESSAGE", "VVZKJGJNWQCUF"},
    {"I, Uhr 02", "MI UA W123 RABC GBAZ S02ABCDEFGHIJKLMNOPQRST", "SECRETMESSAGE", "JBJSSLPBTLHTU"},
    {"I, Uhr 03", "MI UA W123 RABC GBAZ S03ABCDEFGHIJKLMNOPQRST", "SECRETMESSAGE", "TURZLQGIRHRLM"},
    {"I, Uhr 04", "MI UA W123 RABC GBAZ S04ABCDEFGHIJKLMNOPQRST", "SECRETMESSAGE", "LASXNKJUGCUCW"},
};

std::string LettersOf(const char* text) {
  std::string s;
  for (const char* p = text; *p != '\0'; ++p) {
    const char c = *p >= 'a' && *p <= 'z' ? static_cast<char>(*p - 'a' + 'A') : *p;
    if (c >= 'A' && c <= 'Z') s += c;
  }
  return s;
}

struct Machine {
  std::unique_ptr<Session> session = std::make_unique<Session>();
  HeadlessBackend backend{true};
  Console console{backend};

  explicit Machine(const char* settings) {
    session->wheels = BuiltInWheelSet();
    BuildEntryTable(session->machine);
    OptionContext context = MakeOptionContext(*session, console);
    ApplyOptions(context, "M3 S*");
    ApplyOptions(context, settings);
    BuildWheelTables(session->machine, session->wheels);
  }
};

TEST(MachineVectors, EveryPublishedVector) {
  for (const Vector& v : kVectors) {
    SCOPED_TRACE(v.name);
    const std::string text = LettersOf(v.text), expected = LettersOf(v.expected);
    ASSERT_EQ(text.size(), expected.size());

    Machine slow(v.settings);
    std::string keys;
    for (char c : text)
      keys += IndexLetter(PressKey(slow.session->machine, slow.session->trace, LetterIndex(c)));
    EXPECT_EQ(keys, expected) << "key by key";

    Machine fast(v.settings);
    static FastPath path;
    std::vector<char> out(2 * std::string(v.text).size());
    const std::size_t n =
        EncipherText(path, fast.session->machine, reinterpret_cast<const unsigned char*>(v.text),
                     std::string(v.text).size(), out.data(), LineEnds::kNone);
    EXPECT_EQ(std::string(out.data(), n), expected) << "batch fast path";

    // The machine is its own inverse: from the same setting the expected
    // text gives the text back.
    Machine back(v.settings);
    std::string again;
    for (char c : expected)
      again += IndexLetter(PressKey(back.session->machine, back.session->trace, LetterIndex(c)));
    EXPECT_EQ(again, text) << "deciphered";
  }
}

}  // namespace
}  // namespace tromlex
