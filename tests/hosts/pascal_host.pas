{ SPDX-License-Identifier: BSD-2-Clause }
{ A Free Pascal host in Delphi mode, using the import unit as a deployed Object Pascal host
  would: its own AnsiString variables (literals, strings built at run time, the output passed as
  the input), with cmem so that it releases the library's texts itself as they go out of scope.

    pascal_host VECFILE KEYHEX|-     checks every record for that key text ("-": the empty one)
    pascal_host unconfigured        checks the failure when no key text is configured
  Exits 0 when every check holds. }
program pascal_host;

{$MODE DELPHI}
{$H+}

uses
  cmem, SysUtils, Classes, enkripsi;

var
  Failures: Integer = 0;

procedure Check(Cond: Boolean; const What: string);
begin
  if not Cond then
  begin
    WriteLn(StdErr, 'check failed: ', What);
    Inc(Failures);
  end;
end;

function FromHex(const Hex: string): AnsiString;
var
  I: Integer;
begin
  SetLength(Result, Length(Hex) div 2);
  for I := 1 to Length(Result) do
    Result[I] := AnsiChar(StrToInt('$' + Copy(Hex, 2 * I - 1, 2)));
end;

{ The value of "Name = value", or False when the line is not one. }
function Field(const Line, Name: string; out Value: string): Boolean;
var
  Prefix: string;
begin
  Prefix := Name + ' =';
  Result := Copy(Line, 1, Length(Prefix)) = Prefix;
  if Result then
    Value := Trim(Copy(Line, Length(Prefix) + 1, MaxInt));
end;

procedure CheckVectors(const VecFile, KeyHex: string);
var
  Lines: TStringList;
  I, Count: Integer;
  Value, Key, Want: string;
  Input, Output: AnsiString;
begin
  Lines := TStringList.Create;
  try
    Lines.LoadFromFile(VecFile);
    Count := 0;
    Key := #0;
    for I := 0 to Lines.Count - 1 do
    begin
      if Field(Lines[I], 'KeyText', Value) then
        Key := Value
      else if Field(Lines[I], 'Input', Value) then
        Input := FromHex(Value)
      else if Field(Lines[I], 'Output', Value) and (Key = KeyHex) then
      begin
        Want := Value;
        Output := '';
        enkripsi.enkripsi(Output, Input); { a string built at run time, zero bytes kept }
        Check(Output = Want, Format('record at line %d: got "%s", want "%s"',
          [I + 1, Output, Want]));
        Check(StringRefCount(Output) = 1, 'a new text has one reference');
        Inc(Count);
      end;
    end;
    Check(Count > 0, 'records for the key text');
  finally
    Lines.Free;
  end;
end;

{ The cases that need the key text "example". }
procedure CheckReferences;
const
  Hello = 'Hello, enkripsi';
  HelloBase64 = 'atVS0o5yFqUwjPRsPCEd';
var
  S, T, Built, Expected: AnsiString;
  I: Integer;
begin
  { A literal as input, into an empty variable. }
  enkripsi.enkripsi(S, Hello);
  Check(S = HelloBase64, 'literal input');
  Check(StringElementSize(S) = 1, 'element size 1');

  { Built at run time, replacing the earlier result (which the library releases). }
  Built := 'Hello, ' + LowerCase('ENKRIPSI');
  enkripsi.enkripsi(S, Built);
  Check(S = HelloBase64, 'input built at run time');

  { Shared with a second variable, then replaced: the other keeps it. }
  T := S;
  Check(StringRefCount(S) = 2, 'shared by two variables');
  enkripsi.enkripsi(S, 'A');
  Check(S = 'Yw==', 'one byte, two "=" of padding');
  Check(T = HelloBase64, 'the shared text survives');
  Check(StringRefCount(T) = 1, 'one reference left');

  { An empty input leaves the variable as it is. }
  enkripsi.enkripsi(S, '');
  Check(S = 'Yw==', 'empty input changes nothing');

  { The output variable as the input. }
  Expected := '';
  enkripsi.enkripsi(Expected, Copy(T, 1, MaxInt));
  enkripsi.enkripsi(T, T);
  Check(T = Expected, 'output passed as its own input');

  { A constant in the output: replaced, the literal untouched. }
  S := Hello;
  enkripsi.enkripsi(S, 'AB');
  Check(S = 'Y2A=', 'replaces a constant');
  Check(Hello = 'Hello, enkripsi', 'the constant is unchanged');

  { The host changes a library text: in place, then grown (cmem reallocates the block). }
  UniqueString(S);
  S[1] := 'Z';
  Check(S = 'Z2A=', 'changed in place');
  for I := 1 to 100 do
    S := S + 'x';
  Check(Length(S) = 104, 'grown by the host');
  { Grown, it is a new block of the host's: the host releases it, the library would leave it. }
  S := '';

  { Many texts left to go out of scope. }
  for I := 1 to 1000 do
  begin
    T := IntToStr(I);
    enkripsi.enkripsi(S, T);
    Check(Length(S) = 4 * ((Length(T) + 2) div 3), 'Base64 length');
  end;
  EnkripsiChecked(S, 'checked call');

  { Without a display the message box cannot open: msgAll returns 0 at once. }
  if GetEnvironmentVariable('DISPLAY') = '' then
    Check(msgAll('Teks', 'Judul', 1, 2, 2) = 0, 'msgAll without a display');
end;

procedure CheckUnconfigured;
var
  S: AnsiString;
  Raised: Boolean;
begin
  S := 'kept';
  Raised := False;
  try
    EnkripsiChecked(S, 'Hello');
  except
    on E: EEnkripsiError do
    begin
      Raised := True;
      Check(E.Code = ENKRIPSI_ERR_NO_KEY_TEXT, 'error code');
      Check((Pos('ENKRIPSI_KEY_TEXT', E.Message) > 0) and (Pos('enkripsi.ini', E.Message) > 0),
        'the message names both ways');
    end;
  end;
  Check(Raised, 'raised');
  Check(S = 'kept', 'output left as it was');
end;

begin
  if ParamStr(1) = 'unconfigured' then
    CheckUnconfigured
  else if ParamCount = 2 then
  begin
    if ParamStr(2) = '-' then
      CheckVectors(ParamStr(1), '')
    else
      CheckVectors(ParamStr(1), ParamStr(2));
    if ParamStr(2) = '6578616D706C65' then
      CheckReferences;
  end
  else
  begin
    WriteLn(StdErr, 'usage: pascal_host VECFILE KEYHEX|- | pascal_host unconfigured');
    Halt(2);
  end;
  if Failures > 0 then
  begin
    WriteLn(StdErr, Failures, ' check(s) failed');
    Halt(1);
  end;
end.
