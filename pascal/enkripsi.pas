{ SPDX-License-Identifier: BSD-2-Clause }
{ Import unit of the enkripsi library for Object Pascal hosts (Delphi, or Free Pascal in Delphi
  mode). Texts cross the boundary as the host's own AnsiString: the library reads the input's
  counted length (zero bytes included) and stores a text of its own into the output variable.
  An empty input leaves the output variable untouched (not read, written or released).

  Memory rules. Texts the library makes come from the C allocator (on Windows that of
  msvcrt.dll), laid out as Free Pascal's cmem memory manager lays out its blocks:
  - A Free Pascal host puts cmem first in its program's uses clause; its runtime then releases
    such texts itself when a variable lets go of them, and the host may change them like any
    string.
  - A host with another memory manager (Delphi's own) hands them back by passing the variable
    as output again, and must not let a variable holding one go out of scope or change it.
  - A text that the host's runtime has reallocated (grown, say) is the host's own from then on:
    the library leaves it alone when it finds it in the output.
  - Stale records: the library keeps the addresses of the texts it handed out and releases a
    text found in the output only if it is one of them and is still as the library made it
    (element size 1, code page 0, its length, cmem's size word). A cmem host that has released
    a library text may get a string of its own at that address; the library leaves it alone
    unless it matches all of that, when it cannot be told from the library's and is released.
    So such a host assigns '' to a variable before it holds a string of its own there, or
    passes '' or a library text as output.

  Calling convention: this unit declares stdcall on Windows, for the stdcall enkripsi.dll (on
  64-bit Windows, which has one convention, the compiler takes that one). The 32-bit DLL's
  second flavour (register/enkripsi.dll) serves hosts whose own declarations carry no
  directive (Object Pascal's default, register); README.md says how to tell which one a host
  needs.

  Key text:
  KeyText has no built-in value. The library, the tool and the Python package take it from the
  first of these sources that is set, in this order:
    1. the environment variable ENKRIPSI_KEY_TEXT, when set (set but empty means the empty key
       text);
    2. the environment variable ENKRIPSI_KEY_FILE, when set: the named file's bytes are the key
       text, without one trailing LF or CRLF (as with the tool's -k FILE), so the key text need not
       sit in the environment; set but empty is an error that names the variable;
    3. the first KeyText= line of enkripsi.ini in the folder of the library file (the tool's: of
       its own executable; the Python package's: of its extension module);
    4. on Linux, the first KeyText= line of /etc/enkripsi/enkripsi.ini, the configuration folder of
       the installed tree (SYSCONFDIR/enkripsi/enkripsi.ini of the build's install layout: /etc for
       the packages' prefix /usr, /usr/local/etc for the default prefix /usr/local; a build tree
       run in place looks there too).
  A missing enkripsi.ini passes on to the next source; a source that is set or there but cannot be
  used is an error that names it, and the sources after it are not read. A key text once found is
  kept for the life of the process; a call that finds none looks again at the next call, so a file
  made after a failed call counts without a restart. Every file is read under the same rules: only
  a regular file of at most 64 KiB, and a folder, FIFO or device in its place is refused at once
  (never waited for).
  The format of enkripsi.ini:
    - The name KeyText is matched without regard to case; blanks (spaces, tabs) around the name,
      the = and the value are skipped, so KeyText = secret is the key text secret.
    - A value in double or single quotes is what stands between them, blanks included:
      KeyText = " secret " is " secret " with its two blanks. Nothing else is unquoted or escaped.
    - The value ends at the line end (LF or CRLF); a UTF-8 byte order mark at the start is skipped.
      The first KeyText line counts.

  Failures: on Windows the library raises a structured exception (code
  ENKRIPSI_EXCEPTION_CODE, arguments: error code, message pointer, message length), which the
  host sees as an exception. Elsewhere it returns with the C library's errno set and the output
  unchanged; EnkripsiChecked turns that into an EEnkripsiError.

  The C headers: the declarations and constants here are those of include/enkripsi.h (the
  boundary: entry points, text record, error codes and messages). include/enkripsi_helpers.h
  holds the C hosts' runtime helpers (enkripsi_release_text, enkripsi_call), which a Pascal host
  does not need: texts are released by its runtime (cmem) or by passing the variable back, as
  above, and EnkripsiChecked reports failures. }
unit enkripsi;

{$IFDEF FPC}{$MODE DELPHI}{$ENDIF}
{$H+}

interface

uses
  SysUtils;

const
{$IFDEF MSWINDOWS}
  EnkripsiLibrary = 'enkripsi.dll';
{$ELSE}
  EnkripsiLibrary = 'enkripsi';
{$ENDIF}
  ENKRIPSI_EXCEPTION_CODE = $E0454E4B;

  ENKRIPSI_ERR_NO_KEY_TEXT = 126;
  ENKRIPSI_ERR_NO_MEMORY = 12;
  ENKRIPSI_ERR_TOO_LONG = 75;
  ENKRIPSI_ERR_INVALID = 22;
  ENKRIPSI_ERR_INTERNAL = 5;

{ Encrypts input under the library's KeyText and stores the Base64 text in output. An empty
  input leaves output as it is. }
procedure enkripsi(var output: AnsiString; input: AnsiString);
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external EnkripsiLibrary name 'enkripsi';

{ Shows the message box; returns 1 for "Ya", 2 for "Tidak", "Cancel" or the close button. Only
  the low 8 bits of buttons are used. }
function msgAll(text, caption: AnsiString; icon, style, buttons: LongInt): LongInt;
  {$IFDEF MSWINDOWS}stdcall{$ELSE}cdecl{$ENDIF}; external EnkripsiLibrary name 'msgAll';

type
  EEnkripsiError = class(Exception)
  public
    Code: LongInt;
    constructor CreateCode(ACode: LongInt);
  end;

function EnkripsiErrorMessage(Code: LongInt): string;

{ enkripsi with every failure raised as EEnkripsiError, on every platform. }
procedure EnkripsiChecked(var output: AnsiString; const input: AnsiString);

implementation

{$IFNDEF MSWINDOWS}
function __errno_location: PLongInt; cdecl; external 'c' name '__errno_location';
{$ENDIF}

function EnkripsiErrorMessage(Code: LongInt): string;
begin
  case Code of
    ENKRIPSI_ERR_NO_KEY_TEXT:
      Result := 'KeyText is not configured: set the environment variable ENKRIPSI_KEY_TEXT, ' +
        'or ENKRIPSI_KEY_FILE to a file that holds it, or put a line KeyText=<key text> ' +
        'into enkripsi.ini beside the library file or (on Linux) /etc/enkripsi/enkripsi.ini';
    ENKRIPSI_ERR_NO_MEMORY: Result := 'Not enough memory for the encrypted text';
    ENKRIPSI_ERR_TOO_LONG:
      Result := 'Input text too long: its Base64 text would not fit in a host text';
    ENKRIPSI_ERR_INVALID:
      Result := 'Invalid argument: no output variable, or an input that is not an 8-bit text';
  else
    Result := 'Internal error in enkripsi';
  end;
end;

constructor EEnkripsiError.CreateCode(ACode: LongInt);
begin
  inherited Create(EnkripsiErrorMessage(ACode));
  Code := ACode;
end;

procedure EnkripsiChecked(var output: AnsiString; const input: AnsiString);
{$IFDEF MSWINDOWS}
begin
  { The library raises a structured exception itself; the runtime turns it into one of its own. }
  enkripsi(output, input);
end;
{$ELSE}
var
  Saved, Code: LongInt;
begin
  Saved := __errno_location^;
  __errno_location^ := 0;
  enkripsi(output, input);
  Code := __errno_location^;
  __errno_location^ := Saved;
  if Code <> 0 then
    raise EEnkripsiError.CreateCode(Code);
end;
{$ENDIF}

end.
