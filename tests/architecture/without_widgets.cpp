// Links every library of the data side whole (every object file, used or not) and nothing with
// widgets: the program links only when none of them needs a widget symbol.
int main()
{
    return 0;
}
