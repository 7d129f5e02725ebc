/*
 * Fixes the engine's failure numbers as uint16_t constants, which have internal linkage and so
 * need no definition in a source file. The values fall into blocks of 256: the quotient by 256
 * names the block, the remainder the code within it, as in 8705 = 34 * 256 + 1 and 8961 = 35 * 256
 * + 1. Two lists share this number space, so a new code has to be checked against both.
 */
#pragma once

// Engine error codes. Every engine failure carries one of these; file-level routines return the negated
// code and their callers raise it. The messages live in error_table.cpp.

#include <cstdint>

namespace qorvan {

// Zero is its own negation, so it reads the same from routines that return negated codes. For the
// others, unary minus promotes to int: -QORVAN_LOCKED is -10241, but stored back into a uint16_t
// it would become 55295.
constexpr uint16_t QORVAN_NONE = 0;
constexpr uint16_t QORVAN_BOF = 8705;
constexpr uint16_t QORVAN_EOF = 8706;
constexpr uint16_t QORVAN_KEYORRECDELETED = 8708;
constexpr uint16_t QORVAN_NOCURRREC = 8709;
constexpr uint16_t QORVAN_RECNOTFOUND = 8710;
constexpr uint16_t QORVAN_ENDOFBLOB = 8711;
constexpr uint16_t QORVAN_HEADERCORRUPT = 8961;
constexpr uint16_t QORVAN_FILECORRUPT = 8962;
constexpr uint16_t QORVAN_MEMOCORRUPT = 8963;
// A TCheckedWalk lets this pass when GetPage raises it, whereas a check that fails inside the walk
// raises nothing and only shows in Sound().
constexpr uint16_t QORVAN_INDEXCORRUPT = 8965;
constexpr uint16_t QORVAN_READERR = 9217;
constexpr uint16_t QORVAN_WRITEERR = 9218;
constexpr uint16_t QORVAN_RECTOOBIG = 9477;
constexpr uint16_t QORVAN_TABLEFULL = 9479;
constexpr uint16_t QORVAN_DATABASEFULL = 9480;
constexpr uint16_t QORVAN_INTERNALLIMIT = 9482;
constexpr uint16_t QORVAN_INDEXLIMIT = 9487;
constexpr uint16_t QORVAN_FLDLIMIT = 9492;
constexpr uint16_t QORVAN_OPENBLOBLIMIT = 9494;
constexpr uint16_t QORVAN_BLOBLIMIT = 9498;
constexpr uint16_t QORVAN_KEYVIOL = 9729;
constexpr uint16_t QORVAN_MINVALERR = 9730;
constexpr uint16_t QORVAN_MAXVALERR = 9731;
constexpr uint16_t QORVAN_REQDERR = 9732;
constexpr uint16_t QORVAN_OUTOFRANGE = 9985;
constexpr uint16_t QORVAN_PRIMARYKEYREDEFINE = 9993;
constexpr uint16_t QORVAN_INVALIDBLOBOFFSET = 9998;
constexpr uint16_t QORVAN_INVALIDFLDTYPE = 10000;
constexpr uint16_t QORVAN_INVALIDVCHKSTRUCT = 10006;
constexpr uint16_t QORVAN_INDEXNAMEREQUIRED = 10010;
constexpr uint16_t QORVAN_INVALIDPASSWORD = 10015;
constexpr uint16_t QORVAN_INVALIDINDEXNAME = 10022;
constexpr uint16_t QORVAN_INVALIDIDXDESC = 10023;
constexpr uint16_t QORVAN_INVALIDKEY = 10026;
constexpr uint16_t QORVAN_INDEXEXISTS = 10027;
constexpr uint16_t QORVAN_INVALIDBLOBLEN = 10029;
constexpr uint16_t QORVAN_INVALIDBLOBHANDLE = 10030;
constexpr uint16_t QORVAN_TABLEOPEN = 10031;
constexpr uint16_t QORVAN_INVALIDFIELDNAME = 10038;
constexpr uint16_t QORVAN_NOSUCHFILTER = 10050;
constexpr uint16_t QORVAN_INVALIDFILTER = 10051;
// From here to 10230 the codes come in pairs, an odd number for a lock and the next even one for
// its unlock.
constexpr uint16_t QORVAN_LOCKREADLOCK = 10221;
constexpr uint16_t QORVAN_LOCKREADUNLOCK = 10222;
constexpr uint16_t QORVAN_LOCKWRITELOCK = 10223;
constexpr uint16_t QORVAN_LOCKWRITEUNLOCK = 10224;
constexpr uint16_t QORVAN_READLOCK = 10225;
constexpr uint16_t QORVAN_READUNLOCK = 10226;
constexpr uint16_t QORVAN_WRITELOCK = 10227;
constexpr uint16_t QORVAN_WRITEUNLOCK = 10228;
constexpr uint16_t QORVAN_TRANSLOCK = 10229;
constexpr uint16_t QORVAN_TRANSUNLOCK = 10230;
// A new block starts here (40 * 256 + 1). 10243 looks free in this list but is taken by
// QORVAN_SESSIONLOCKED below.
constexpr uint16_t QORVAN_LOCKED = 10241;
constexpr uint16_t QORVAN_UNLOCKFAILED = 10242;
constexpr uint16_t QORVAN_NEEDEXCLACCESS = 10253;
constexpr uint16_t QORVAN_RECLOCKFAILED = 10258;
constexpr uint16_t QORVAN_NOTSUFFTABLERIGHTS = 10498;
constexpr uint16_t QORVAN_NOTABLOB = 10753;
// The codes from here to 11025 are 11008 plus the system code in os_errors.h: file not found is 2,
// giving 11010. OSErrorToEngineError chooses them by a switch, not by this sum, because several
// system codes share one number.
constexpr uint16_t QORVAN_OSENOENT = 11010;
constexpr uint16_t QORVAN_OSEMFILE = 11012;
// Also stands for sharing violations (32) and existing files (183), so it does not prove that
// permissions were the cause.
constexpr uint16_t QORVAN_OSEACCES = 11013;
constexpr uint16_t QORVAN_OSEBADF = 11014;
constexpr uint16_t QORVAN_OSENOMEM = 11016;
constexpr uint16_t QORVAN_OSENODEV = 11023;
constexpr uint16_t QORVAN_OSENOTSAM = 11025;
// Takes every system code without a number of its own. A full disk (112) and a lock violation (33)
// both end here, and only LastOSError still tells them apart.
constexpr uint16_t QORVAN_OSUNKNOWN = 11047;
constexpr uint16_t QORVAN_REMOTECOMMLOST = 11276;
constexpr uint16_t QORVAN_REMOTEENCRYPTREQ = 11277;
constexpr uint16_t QORVAN_REMOTEUNKNOWN = 11279;
constexpr uint16_t QORVAN_REMOTECONNECT = 11280;
constexpr uint16_t QORVAN_REMOTENOLOGIN = 11281;
constexpr uint16_t QORVAN_REMOTEMAXCONNECT = 11282;
constexpr uint16_t QORVAN_REMOTEADDRESSBLOCK = 11283;
constexpr uint16_t QORVAN_REMOTECALLBACK = 11284;
constexpr uint16_t QORVAN_REMOTECALLBACKERR = 11285;
constexpr uint16_t QORVAN_REMOTEVERSION = 11286;
constexpr uint16_t QORVAN_REMOTEINVLOGIN = 11287;
constexpr uint16_t QORVAN_REMOTENOTAUTH = 11288;
constexpr uint16_t QORVAN_REMOTENOTADMIN = 11289;
// From 11290 to 11307 the codes run in threes, INV, NO and DUP: users start at 11290, databases at
// 11293. The last three threes are in the second list.
constexpr uint16_t QORVAN_REMOTEINVUSER = 11290;
constexpr uint16_t QORVAN_REMOTENOUSER = 11291;
constexpr uint16_t QORVAN_REMOTEDUPUSER = 11292;
constexpr uint16_t QORVAN_REMOTEINVDB = 11293;
constexpr uint16_t QORVAN_REMOTENODB = 11294;
constexpr uint16_t QORVAN_REMOTEDUPDB = 11295;
constexpr uint16_t QORVAN_REMOTEINVDBUSER = 11296;
constexpr uint16_t QORVAN_REMOTENODBUSER = 11297;
constexpr uint16_t QORVAN_REMOTEDUPDBUSER = 11298;
// The numbers 11299 to 11307, skipped here, are in use below.
constexpr uint16_t QORVAN_REMOTEINVREQUEST = 11308;
constexpr uint16_t QORVAN_IMPORTERROR = 11309;
constexpr uint16_t QORVAN_EXPORTERROR = 11310;
constexpr uint16_t QORVAN_LOADSTREAMERROR = 11312;
constexpr uint16_t QORVAN_SAVESTREAMERROR = 11313;
constexpr uint16_t QORVAN_TRIGGERERROR = 11314;
constexpr uint16_t QORVAN_SQLPARSE = 11949;
constexpr uint16_t QORVAN_SQLEXEC = 11950;
constexpr uint16_t QORVAN_OLDVERSION = 12035;
constexpr uint16_t QORVAN_BADSIGNATURE = 12036;
constexpr uint16_t QORVAN_SEARCHCOLREQD = 12292;
constexpr uint16_t QORVAN_TABLEEXISTS = 13060;
constexpr uint16_t QORVAN_COMPRESS = 15001;
constexpr uint16_t QORVAN_UNCOMPRESS = 15002;
// The highest value; its negation still fits a signed 16-bit integer.
constexpr uint16_t QORVAN_CANNOTLOADLDDRV = 15878;

// Codes that have a message but no published constant name: TranslateErrorConstant gives the empty
// text for them. The names below exist only so that code need not spell the numbers.
constexpr uint16_t QORVAN_SESSIONLOCKED = 10243;
constexpr uint16_t QORVAN_REMOTEINVPROC = 11299;
constexpr uint16_t QORVAN_REMOTENOPROC = 11300;
constexpr uint16_t QORVAN_REMOTEDUPPROC = 11301;
constexpr uint16_t QORVAN_REMOTEINVPROCUSER = 11302;
constexpr uint16_t QORVAN_REMOTENOPROCUSER = 11303;
constexpr uint16_t QORVAN_REMOTEDUPPROCUSER = 11304;
constexpr uint16_t QORVAN_REMOTEINVEVENT = 11305;
constexpr uint16_t QORVAN_REMOTENOEVENT = 11306;
constexpr uint16_t QORVAN_REMOTEDUPEVENT = 11307;
// Continues from QORVAN_TRIGGERERROR, 11314.
constexpr uint16_t QORVAN_TRANSTRIGGERERROR = 11315;
constexpr uint16_t QORVAN_SQLTRIGGERERROR = 11316;

} // namespace qorvan
