// Linked with every object of the platform libraries and nothing above them (see
// src/CMakeLists.txt): building it proves the platform needs no other part of the program.
int main()
{
    return 0;
}
