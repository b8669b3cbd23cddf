@echo off
rem renpairs-tree.cmd: run in a tree's root folder, prepares every folder under
rem it that holds 1.in.txt, or .1.in from an earlier run, one after another.
rem Each gets as its count the highest pair number present there under either
rem name. Every message comes out after its folder's name. Exit status 1 when
rem the program's was not 0 in any folder. Keep it beside renpairs.exe.
setlocal
set prog=%~dp0renpairs.exe
set count=%TEMP%\ren-tree-count.txt
set said=%TEMP%\ren-tree-said.txt
set failed=0
for /r %%d in (.) do (
    if exist "%%~fd\1.in.txt" (call :prepare "%%~fd") else if exist "%%~fd\.1.in" call :prepare "%%~fd"
)
del "%count%" "%said%" 2>nul
exit /b %failed%

:prepare
pushd "%~1"
set n=0
rem dir, not for: it lists hidden files too, as Wine shows dot names.
for /f "delims=" %%f in ('dir /b /a-d *.in.txt *.out.txt .*.in .*.out 2^>nul') do call :highest "%%f"
>"%count%" echo %n%
"%prog%" <"%count%" >"%said%" 2>&1
if errorlevel 1 set failed=1
for /f "usebackq delims=" %%l in ("%said%") do echo %~1: %%l
popd
goto :eof

:highest
rem Only a plain decimal number without leading zeros names a pair.
for /f "delims=." %%k in ("%~1") do set k=%%k
for /f "delims=0123456789" %%x in ("%k%") do goto :eof
if "%k:~0,1%"=="0" goto :eof
if %k% gtr %n% set n=%k%
goto :eof
