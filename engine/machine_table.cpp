#include "engine/machine_table.h"

#include "engine/ukw_d.h"

#include <cstddef>
#include <cstring>

namespace tromlex {

namespace {

// An entry wheel written the way the sheets write it: the key letter at
// place k is wired to contact k.
constexpr EntryWheel MakeEntryWheel(const char* keys) {
  EntryWheel wheel{};
  for (Word k = 0; k < 26; ++k) {
    const Word letter = static_cast<Word>(keys[k] - 'A');
    wheel.in[letter] = k;
    wheel.out[k] = letter;
  }
  return wheel;
}

constexpr EntryWheel kStraightEntry = MakeEntryWheel("ABCDEFGHIJKLMNOPQRSTUVWXYZ");
constexpr EntryWheel kKeyboardEntry = MakeEntryWheel(KeyboardOrder);
constexpr EntryWheel kTirpitzEntry = MakeEntryWheel("KZROUQHYAIGBLWVSTDXFPNMCJE");

// The wheels and reflectors of the service machines: the library's
// wheels 1-8 and reflectors B and C are these, and Enigma I has wheels I-V
// and all three reflectors.
constexpr WheelRecord kWheelI{"EKMFLGDQVZNTOWYHXUSPAIBRCJ", "Q"};
constexpr WheelRecord kWheelII{"AJDKSIRUXBLHWTMCQGZNPYFVOE", "E"};
constexpr WheelRecord kWheelIII{"BDFHJLCPRTXVZNYEIWGAKMUSQO", "V"};
constexpr WheelRecord kWheelIV{"ESOVPZJAYQUIRHXLNFTGKDCMWB", "J"};
constexpr WheelRecord kWheelV{"VZBRGITYUPSDNHLXAWMJQOFECK", "Z"};
constexpr WheelRecord kWheelVI{"JPGVOUMFYQBENHZRDKASXLICTW", "ZM"};
constexpr WheelRecord kWheelVII{"NZJHGRCXMYSWBOUFAIVLPEKQDT", "ZM"};
constexpr WheelRecord kWheelVIII{"FKQHTLXOCBJSPDZRAMEWNIUYGV", "ZM"};
constexpr const char* kReflectorA = "EJMZALYXVBWFCRQUONTSPIKHGD";
constexpr const char* kReflectorB = "YRUHQSLDPXNGOKMIEBFZCWVJAT";
constexpr const char* kReflectorC = "FVPJIAOYEDRZXWGCTKUQSBNMHL";
// The naval machine's greek wheels and thin reflectors.
constexpr const char* kBeta = "LEYJVCNIXWPBQMDRTAKZGFUHOS";
constexpr const char* kGamma = "FSOKANUERHMBTIYCWLQPZXVGJD";
constexpr const char* kThinB = "ENKQAUYWJICOPBLMDXZVFTHRGS";
constexpr const char* kThinC = "RDOBJNTKVEHMLFCWZAXGYIPSUQ";
// The commercial wheels and reflector: model D's (the library's wheels
// 9-11, with one notch at Z), the K's and the G31's.
constexpr const char* kCommercialI = "LPGSZMHAEOQKVXRFYBUTNICJDW";
constexpr const char* kCommercialII = "SLVGBTFXJQOHEWIRZYAMKPCNDU";
constexpr const char* kCommercialIII = "CJGDPSHKTURAWZXFMYNQOBVLIE";
constexpr const char* kCommercialNotch = "Z";
constexpr const char* kCommercialReflector = "IMETCGFRAYSQBZXWLHKDVUPOJN";
// The cog wheels of the counter machines carry at 17, 15 and 11 letters.
constexpr const char* kCogI = "SUVWZABCEFGIKLOPQ";
constexpr const char* kCogII = "STVYZACDFGHKMNQ";
constexpr const char* kCogIII = "UWXAEFHKMNR";

// The wheel library of models D, M3 and M4, by library number 1-13.
constexpr WheelRecord kLibraryWheelRecords[kLibraryWheels + 1] = {
    {},
    kWheelI,
    kWheelII,
    kWheelIII,
    kWheelIV,
    kWheelV,
    kWheelVI,
    kWheelVII,
    kWheelVIII,
    {kCommercialI, kCommercialNotch},
    {kCommercialII, kCommercialNotch},
    {kCommercialIII, kCommercialNotch},
    {kBeta, ""},
    {kGamma, ""},
};
constexpr const char* kLibraryReflectorWirings[kLibraryReflectors] = {
    kCommercialReflector, kReflectorB, kReflectorC, kThinB, kThinC};

// Every machine. Models D, M3 and M4 read what the option language and the
// engine take from the WheelSet; the record names their mechanisms.
constexpr MachineRecord kMachines[] = {
    {
        .modelChar = 'D',
        .name = "Modell D",
        .places = 4,
        .libraryWheels = true,
        .wheelNumberBase = 8,
        .reflectorLetters = "",
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kLever,
        .reflectorPlace = ReflectorPlace::kInert,
        .notchMovesWithRing = true,
        .defaultOrder = "123",
        .defaultOptions = "W123  UA RAAAA GAAAA",
        .fixedUsage = true,
    },
    {
        .modelChar = '3',
        .name = "M3",
        .places = 3,
        .libraryWheels = true,
        .reflectorLetters = "BC",
        .firstReflector = 1,
        .defaultReflector = 'B',
        .entry = &kStraightEntry,
        .plugboard = true,
        .uhr = true,
        .ukwD = true,
        .defaultOrder = "123",
        .defaultOptions = "W123  UB RAAA  GAAA",
        .fixedUsage = true,
    },
    {
        .modelChar = '4',
        .name = "M4",
        .places = 4,
        .libraryWheels = true,
        .greekWheel = true,
        .reflectorLetters = "BC",
        .firstReflector = 3,
        .defaultReflector = 'B',
        .entry = &kStraightEntry,
        .plugboard = true,
        .uhr = true,
        .ukwD = true,
        .defaultOrder = "123",
        .defaultOptions = "WB123 UB RAAAA GAAAA",
        .fixedUsage = true,
    },
    {
        .modelChar = 'I',
        .name = "Enigma I",
        .places = 3,
        .wheels = {{}, kWheelI, kWheelII, kWheelIII, kWheelIV, kWheelV},
        .reflectorLetters = "ABC",
        .reflectorWirings = {kReflectorA, kReflectorB, kReflectorC},
        .defaultReflector = 'B',
        .entry = &kStraightEntry,
        .plugboard = true,
        .uhr = true,
        .ukwD = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UB RAAA GAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'K',
        .name = "Enigma K",
        .places = 4,
        .wheels = {{}, {kCommercialI, "Y"}, {kCommercialII, "E"}, {kCommercialIII, "N"}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'S',
        .name = "Schweizer K",
        .places = 4,
        .wheels = {{},
                   {"PEZUOHXSCVFMTBGLRINQJWAYDK", "Y"},
                   {"ZOUESYDKFWPCIQXHMVBLGNJRAT", "E"},
                   {"EHRVXGAOBQUSIMZFLYNWKTPDJC", "N"}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'R',
        .name = "Reichsbahn",
        .places = 4,
        .wheels = {{},
                   {"JGDQOXUSCAMIFRVTPNEWKBLZYH", "N"},
                   {"NTZPSFBOKMWRCJDIVLAEYUXHGQ", "E"},
                   {"JVIUBHTCDYAKEQZPOSGXNRMWFL", "Y"}},
        .reflectorLetters = "",
        .reflectorWirings = {"QYHOGNECVPUZTFDJAXWMKISRBL"},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'T',
        .name = "Enigma T",
        .places = 4,
        .wheels = {{},
                   {"KPTYUELOCVGRFQDANJMBSWHZXI", "WZEKQ"},
                   {"UPHZLWEQMTDJXCAKSOIGVBYFNR", "WZFLR"},
                   {"QUDLYRFEKONVZAXWHMGPJBSICT", "WZEKQ"},
                   {"CIWTBKXNRESPFLYDAGVHQUOJZM", "WZFLR"},
                   {"UAXGISNJBVERDYLFZWTPCKOHMQ", "YCFKR"},
                   {"XFUZGALVHCNYSEWQTDMRBKPIOJ", "XEIMQ"},
                   {"BJVFTXPLNAYOZIKWGDQERUCHSM", "YCFKR"},
                   {"YMTPNZHWKODAJXELUQVGCBISFR", "XEIMQ"}},
        .reflectorLetters = "",
        .reflectorWirings = {"GEKPBTAUMOCNILJDXZYFHWVQSR"},
        .defaultReflector = 'A',
        .entry = &kTirpitzEntry,
        .reflectorPlace = ReflectorPlace::kSettable,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'G',
        .name = "G-312",
        .places = 4,
        .wheels = {{},
                   {"DMTWSILRUYQNKFEJCAZBPGXOHV", kCogI},
                   {"HQZGPJTMOBLNCIFDYAWVEUSRKX", kCogII},
                   {"UQNTLSZFMREHDPXKIBVYGJCWOA", kCogIII}},
        .reflectorLetters = "",
        .reflectorWirings = {"RULQMZJSYGOCETKWDAHNBXPVIF"},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'A',
        .name = "G-260",
        .places = 4,
        .wheels = {{},
                   {"RCSPBLKQAUMHWYTIFZVGOJNEXD", kCogI},
                   {"WCMIBVPJXAROSGNDLZKEYHUFQT", kCogII},
                   {"FVDHZELSQMAXOKYIWPGCBUJTNR", kCogIII}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        // Only wheels I, II and V were found with the machine.
        .modelChar = 'U',
        .name = "G-111",
        .places = 4,
        .wheels = {{},
                   {"WLRHBQUNDKJCZSEXOTMAGYFPVI", kCogI},
                   {"TFJQAZWMHLCUIXRDYGOEVBNSKP", kCogII},
                   {},
                   {},
                   {"QTPIXWVDFRMUSLJOHCANEZKYBG", "SWZFHMQ"}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "125",
        .defaultOptions = "W125 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'Z',
        .name = "G31 / A-865",
        .places = 4,
        .wheels = {{}, {kCommercialI, kCogI}, {kCommercialII, kCogII}, {kCommercialIII, kCogIII}},
        .reflectorLetters = "",
        .reflectorWirings = {kCommercialReflector},
        .defaultReflector = 'A',
        .entry = &kKeyboardEntry,
        .stepping = Stepping::kCog,
        .reflectorPlace = ReflectorPlace::kMoving,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAAA GAAAA",
        .turnoverMarks = true,
    },
    {
        // Wheel IV as rewired with the others (see the README).
        .modelChar = 'N',
        .name = "Norwegen",
        .places = 3,
        .wheels = {{},
                   {"WTOKASUYVRBXJHQCPZEFMDINLG", "Q"},
                   {"GJLPUBSWEMCTQVHXAOFZDRKYNI", "E"},
                   {"JWFMHNBPUSDYTIXVZGRQLAOEKC", "V"},
                   {"FGZJMVXEPBWSHQTLIUDYKCNRAO", "J"},
                   {"HEJXQOTZBVFDASCILWPGYNMURK", "Z"}},
        .reflectorLetters = "",
        .reflectorWirings = {"MOWJYPUXNDSRAIBFVLKZGQCHET"},
        .defaultReflector = 'A',
        .entry = &kStraightEntry,
        .plugboard = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAA GAAA",
        .turnoverMarks = true,
    },
    {
        // Wheel II ending in ...XIDNR (see the README).
        .modelChar = 'O',
        .name = "Sondermaschine",
        .places = 3,
        .wheels = {{},
                   {"VEOSIRZUJDQCKGWYPNXAFLTHMB", "Q"},
                   {"UEMOATQLSHPKCYFWJZBGVXIDNR", "E"},
                   {"TZHXMBSIPNURJFDKEQVCWGLAOY", "V"}},
        .reflectorLetters = "",
        .reflectorWirings = {"CIAGSNDRBYTPZFULVHEKOQXWJM"},
        .defaultReflector = 'A',
        .entry = &kStraightEntry,
        .plugboard = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UA RAAA GAAA",
        .turnoverMarks = true,
    },
    {
        .modelChar = 'C',
        .name = "Enigma KD",
        .places = 3,
        .wheels = {{},
                   {"VEZIOJCXKYDUNTWAPLQGBHSFMR", "SUYAEHLNQ"},
                   {"HGRBSJZETDLVPMQYCXAOKINFUW", "SUYAEHLNQ"},
                   {"NWLHXGRBYOJSAZDVTPKFQMEUIC", "SUYAEHLNQ"}},
        .reflectorLetters = "",
        .defaultReflector = 'D',
        .entry = &kKeyboardEntry,
        .ukwDOnly = true,
        .defaultOrder = "123",
        .defaultOptions = "W123 UD RAAA GAAA",
        .turnoverMarks = true,
    },
};

constexpr std::size_t kMachineCount = sizeof kMachines / sizeof kMachines[0];
// Where the start-up and the model option's fallback land.
constexpr std::size_t kM3 = 1;
static_assert(kMachines[kM3].modelChar == '3');

// The published vectors of the machines, machine by machine. The plain
// text of the peer test suite's long vectors:
constexpr const char* kBootKlar =
    "boot klar x bei j schnoor j etwa zwo siben x nov x sechs nul cbm x proviant bis zwo "
    "nul x dez x benoetige glaeser y noch vier klar x stehe marqu bruno bruno zwo funf x "
    "lage wie j schaefer j x nnn www funf y eins funf mb steigend y gute sicht vvv j rasch";

constexpr MachineVector kVectors[] = {
    // Model D: its commercial wheels and reflector as the K has them, the
    // reflector's place inert.
    {"D, commercial wheels at A", "MD GAAAA", "AAAAAAAAAA", "HWQIOLSOTR"},
    // M4: greek wheel Beta at A with the thin B is reflector B.
    {"M4, Barbarossa 1941 part 1 with Beta at A", "M4 UB WB245 RABUL SAVBSCGDLFUHZINKMOWRX GABLA",
     "EDPUD NRGYS ZRCXN UYTPO MRMBO FKTBZ REZKM LXLVE FGUEY SIOZV EQMIK UBPMM YLKLT TDEIS "
     "MDICA GYKUA CTCDO MOHWX MUUIA UBSTS LRNBZ SZWNR FXWFY SSXJZ VIJHI DISHP RKLKA YUPAD "
     "TXQSP INQMA TLPIF SVKDA SCTAC DPBOP VHJK",
     "AUFKL XABTE ILUNG XVONX KURTI NOWAX KURTI NOWAX NORDW ESTLX SEBEZ XSEBE ZXUAF FLIEG "
     "ERSTR ASZER IQTUN GXDUB ROWKI XDUBR OWKIX OPOTS CHKAX OPOTS CHKAX UMXEI NSAQT DREIN "
     "ULLXU HRANG ETRET ENXAN GRIFF XINFX RGTX"},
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
    {"K, cryptii", "MK W321 RDBCD GGAQL", kBootKlar,
     "naddr epxco cfqvk vtibm zabnh qyapp vlsyv cgqtu rzfri uhzwc ftcrg typgq bepkv valrn "
     "smdnr pahuk gehpp xgihu phtov pglog cekly bjarh zcfyh xhgkj fxnmg ogtik wnfzj wjtuu "
     "kdptz qzfhh qjyku mywwf eijun wkdmq phzci kwded agcsf msdzz eqpog z"},
    {"Swiss K, enigma4j", "MS W123 RZABC GCBAZ", "SECRETMESSAGE", "NGOHGZKGZIISX"},
    {"Swiss K, cryptii", "MS W132 RYMTI GGAFA", kBootKlar,
     "cpyxo ejays krqnd stlik ehsol eqglw pvjah tltks iahvd gktbc unxnn ihfkl edhxa fmcpx "
     "kypmd uxajr vsrqz lyipd kdzrk tsezp oivyp pjtnu dpkkk uzopl pvets pbfxh nhlgv whbzp "
     "nmohm sbbyf hmleb yembt djope eugin rtvns hwuof jzcne exoyo vcsqq m"},
    // Railway.
    {"Railway, Turing's treatise 1940", "MR W312 RZQPM GJEZA",
     "QSZVI DVMPN EXACM RWWXU IYOTY NGVVX DZ", "DEUTS QETRU PPENS INDJE TZTIN ENGLA ND"},
    {"Railway, enigma4j", "MR W123 RZABC GCBAZ", "SECRETMESSAGE", "JYLAZZQVIBZED"},
    {"Railway, cryptii", "MR W231 RPHVU GJVRP", kBootKlar,
     "cncno zbgcj tqmpw exdtm lkpxf abyib lbpmx bewro kdpqk xgqog oqjpo gxoxs onyka yoepk "
     "jqmso fseve cvjml ubsae gljaa dpeuw vfbbg yoprs xrvhx luuvz iydns kdlcm omfkn chlnh "
     "bqtvp frfqr gdmvq fhbzs gaxlw tjyzo jvasq wghhm rtqae ouxgl whuqr c"},
    // Tirpitz.
    {"T I-II-III, enigma4j", "MT W123 RZABC GCBAZ", "SECRETMESSAGE", "UIWVIPTFYCBVB"},
    {"T IV-V-VI, enigma4j", "MT W456 RZABC GCBAZ", "SECRETMESSAGE", "YKHUMXCHLQQTU"},
    {"T VII-VIII-I, enigma4j", "MT W781 RZABC GCBAZ", "SECRETMESSAGE", "XDDSFDZIZIKQA"},
    {"T, cryptii", "MT W572 RAHYY GNVYO", kBootKlar,
     "ipppb cnkhd xezbe kzhjw zaysd jldlq jwmey theau pqaix pxuhq dorzu uyepp xnuyo vskmr "
     "dczuo usgxo plfki wiwvc xwpqx gtfqp nzafp xfeta obmma eemjc skaxj zdvjb euzyb cnpji "
     "nxtap gqisc qthhw zfkrf lddbl qnpgy rxobd jcbre uteuf mxfek wlcgq m"},
    // The counter machines.
    {"G-312, enigma4j", "MG W123 RZABC GCBAZ", "SECRETMESSAGE", "NCVNHMGYXHZQV"},
    {"G-312, cryptii", "MG W231 RACEU GNGRQ", kBootKlar,
     "utxpn hnade ffwwb lvwbh znszd eocte yokzm viiaa tynod efuys slwke pqrav nbepu hyspa "
     "evhxq kydob qqqsd briie iqxhs mmchl sigan ngerd ggwga yratn dqoez wmbif psnki hkobb "
     "uokef ubfiv lkyzy vhlkw cmbmz gldug wnovd cbakz zlkrd qxfzw dmzix t"},
    {"G-312, CTF", "MG W213 RZFPA GKLQL", "QBHBH ZRMUA GFBLD OCQBV", "DERFL AGIST SAUER KRAUT"},
    {"G-260, cryptii", "MA W231 RACEU GNGRQ", kBootKlar,
     "plire qoovl koejf jdlrx huwlb sjbzs rzulk usozv zxmpi cdcfm qjwun fuarh ijqll izgho "
     "qsgcv arzvw gxznt niwjw cuzsh tfcqj fnlxy vheqs mijws kpgzd ybuck inhoh avzlq egugm "
     "ivqem nhzwu lpafq rympp yirax qxpwv dxtmf swbdo oslti sejrn xuhpk q"},
    {"G-111, cryptii", "MU W251 RACEU GNGRQ", kBootKlar,
     "rjucc xxsud uvzbr ivbef btplu omcxw mxoig lqywb isigt dkoqo lzjtc zfihl mqjyy qjrrz "
     "vgahh gllot jcviq wcquj bdrpc jsxhc spdaf dlxfq rfhpv ofeix jxtfm gnore bvjmb hamge "
     "pylrd hlaix hrmgy rokvp zabvx dbxut qcglm mtvzt vhjap aedwy zmttm l"},
    {"A-865, cryptii", "MZ W231 RACEU GNGRQ", kBootKlar,
     "cssfs pfigp nczhl oznbo ckyqj yrmlh ulcfy amsjx hibgs wgiby xgcqb mmssv cujkx svvvb "
     "hrotj eplxl qssmb usneo mgeff aptjb utari wbols tiowi jgxps usosf ugvbs qiqqc olihq "
     "wrkgt ghkqk yrone chqti pqcig enrvn knajx bzwss jgepi auspi iwjxf b"},
    {"G31, enigma4j", "MZ W123 RZABC GCBAZ", "SECRETMESSAGE", "KDJWGYSJWZPKZ"},
    // Norway and the Sondermaschine.
    {"Norway, cryptii", "MN W231 RCEU GGRQ", kBootKlar,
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

}  // namespace

std::span<const MachineRecord> MachineTable() { return kMachines; }

const MachineRecord* FindMachine(char modelChar) {
  for (const MachineRecord& record : kMachines)
    if (record.modelChar == modelChar) return &record;
  return nullptr;
}

const MachineRecord& ModelOptionMachine(char modelChar) {
  const MachineRecord* record = FindMachine(modelChar);
  return record != nullptr ? *record : kMachines[kM3];
}

std::span<const MachineVector> MachineVectors() { return kVectors; }

const WheelSet& BuiltInWheelSet() {
  static const WheelSet kBuiltIn = [] {
    WheelSet set{};
    for (int w = 1; w <= kLibraryWheels; ++w) {
      const WheelRecord& wheel = kLibraryWheelRecords[w];
      std::memcpy(set.wheelWiring[w], wheel.wiring, 26);
      // Two notch letters a wheel; "@" is no notch.
      for (int k = 0; k < 2; ++k) {
        const bool has = std::strlen(wheel.turnovers) > static_cast<std::size_t>(k);
        set.notchLetters[2 * w - 2 + k] = has ? wheel.turnovers[k] : '@';
      }
    }
    for (int r = 0; r < kLibraryReflectors; ++r)
      std::memcpy(set.reflectorWiring[r], kLibraryReflectorWirings[r], 26);
    return set;
  }();
  return kBuiltIn;
}

const MachineRecord& RecordOf(const MachineState& machine) {
  return kMachines[machine.machineIndex < kMachineCount ? machine.machineIndex : kM3];
}

void ChooseMachine(MachineState& machine, const MachineRecord& record) {
  const std::size_t index = static_cast<std::size_t>(&record - kMachines);
  machine.machineIndex = static_cast<Word>(index < kMachineCount ? index : kM3);
  machine.wheelCount = RecordOf(machine).places;
}

bool ReflectorTakesPart(const MachineState& machine) {
  const ReflectorPlace place = RecordOf(machine).reflectorPlace;
  return place == ReflectorPlace::kSettable || place == ReflectorPlace::kMoving;
}

bool ReflectorMoves(const MachineState& machine) {
  return RecordOf(machine).reflectorPlace == ReflectorPlace::kMoving;
}

bool HasUkwD(const MachineState& machine) {
  const MachineRecord& record = RecordOf(machine);
  return machine.reflectorChoice == kUkwD && (record.ukwD || record.ukwDOnly);
}

int SettingPlaces(const MachineState& machine) { return machine.wheelCount == 4 ? 4 : 3; }

bool SlotHoldsWheel(const MachineState& machine, int slot) {
  if (slot < 1 || slot > machine.wheelCount || slot > 4) return false;
  if (slot <= 3) return true;
  // A UKW-D in the naval machine takes the room of the greek wheel too.
  return RecordOf(machine).greekWheel && !HasUkwD(machine);
}

int WheelsInPath(const MachineState& machine) { return SlotHoldsWheel(machine, 4) ? 4 : 3; }

bool HasPlugboard(const MachineState& machine) { return RecordOf(machine).plugboard; }

bool UhrInUse(const MachineState& machine) { return machine.uhrActive && RecordOf(machine).uhr; }

bool TraceHasLeadingBlank(const MachineState& machine) { return WheelsInPath(machine) == 3; }

int TurnoverCount(const MachineState& machine, int slot) {
  int count = 0;
  for (std::uint32_t bits = machine.turnovers[slot] & 0x3FFFFFFu; bits != 0; bits &= bits - 1)
    ++count;
  return count;
}

const char* SlotWiring(const MachineState& machine, const WheelSet& wheels, int slot) {
  if (slot < 1 || slot > 4) return nullptr;
  const Word wheel = machine.wheelOrder[slot];
  const MachineRecord& record = RecordOf(machine);
  if (record.libraryWheels)
    return wheel >= 1 && wheel <= kLibraryWheels ? wheels.wheelWiring[wheel] : nullptr;
  return wheel >= 1 && wheel <= 8 ? record.wheels[wheel].wiring : nullptr;
}

const char* ReflectorWiring(const MachineState& machine, const WheelSet& wheels) {
  if (HasUkwD(machine)) return machine.ukwDWiring;
  const Word r = machine.reflectorChoice;
  const MachineRecord& record = RecordOf(machine);
  if (record.libraryWheels) return r < kLibraryReflectors ? wheels.reflectorWiring[r] : nullptr;
  return r < 3 ? record.reflectorWirings[r] : nullptr;
}

bool NamesWheel(const MachineState& machine, int digit) {
  return NamesWheel(RecordOf(machine), digit);
}

bool NamesWheel(const MachineRecord& record, int digit) {
  if (record.libraryWheels) {
    const int wheel = digit + record.wheelNumberBase;
    return wheel >= 1 && wheel <= kLibraryWheels;
  }
  return digit >= 1 && digit <= 8 && record.wheels[digit].wiring != nullptr;
}

bool OwnWheel(const MachineRecord& record, int digit) {
  if (record.libraryWheels) return digit >= 1 && digit <= (record.wheelNumberBase != 0 ? 3 : 8);
  return NamesWheel(record, digit);
}

bool HasWiredOwnWheel(const MachineRecord& record, const WheelSet& wheels) {
  if (!record.libraryWheels) return true;
  for (int digit = 1; digit <= 9; ++digit) {
    if (!OwnWheel(record, digit)) continue;
    for (char c : wheels.wheelWiring[digit + record.wheelNumberBase])
      if (c != '\0') return true;
  }
  return false;
}

}  // namespace tromlex
