DROP TRIGGER IF EXISTS detpla_bi;
CREATE TRIGGER detpla_bi BEFORE INSERT ON detpla FOR EACH ROW
begin
  declare vcategoria varchar(25);
  set vcategoria = (select CODCATEGORIA from pla where IDPLA = new.PLAID limit 1);
  if vcategoria = 'SALARIOS' then
    set new.bono14_incluir = 'SI';
  else
    set new.bono14_incluir = 'NO';
  end if;
end;
