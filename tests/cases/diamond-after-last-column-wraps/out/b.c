okl,DB2fb¬DC0aeB0B1hBoBxb3B3i;l.Be	zBhBAi.xjD0;ÿn.xkB0,AdB	Ônè¸3ez;AbdDd,EEng0	BjBy2yx´CyBdiBxDBAbeb2B2·Bb	DB¿1BcBbBkx;A3Bn1hje3DyEdi,3z	bkBEdBEC1BBj3B		3Î	3Akj‘hg	¯cBzc13BgBmB1B.2™A1BolnÁcodeA	gûBaol	,,B0Bxb	zEg,x3	dfBCxja	bhCfh1B2mybdBB	nCB1gkh			gyA	1.xBknE;,Eneø3bB0Ba		«mbc2kyoxkmBaie	B	1Bo	o;B	ojDCdgnk1.BBanzC,BBno›DgB	≤kBBË,nEaAB,zilebAdyCo3n	∫DnBBBh0fnΩo3oBµnyB	c,B
	EzblBomf0zBxf
Afkx;	obfBkiîgE	zd2ykdDo;zByzlhû,	;BdBBmoh	e		h	eBBBfm	CciABBk2Dx1xcB;nxEyEBBfxfyEBdjjB2C	aB0103B	B¡BnzyECffBC	gA¯zcBn	C0	3ojB˚öyeDB1DÓ	AB,0hkED;	B,Bxy	miiAkEonzl
gilnn
E23nB,EjBB0BBAjhBf.m	n;nykhB	,	zBc	BB“˙A	gcyc2c..BiBB2D	xBk	ƒilAheBBAeEBBcÓaú,n1	fylBBy	bgibf	3nzoBBgk	C1EkjBxBAb	;,;fBh	DciºØE	.CDBEBaheıBBgfAynBBBzkBeAB	B	ÔB
BbgxE3if2yBzBn2k0AgBdkB,EB	,ailoBBfk22;
k,jmBhigiyaBmEhBh
.,Ø
Bglibli0BCE0dABB
j1míl1BmBj	BmBk0B2hBDol
	nb;	BAgBzBl0D,ECiÉg2	BBzB,fB2bo	m0.1zDÊki	BB,cÉlBjà	AlBmn.aBlB2.AC,hzoB	BCCf.mxBkb	gye1	k20	,l˚0fj0aBàD3,BBBAÂ2BD	gDijmBâaB	fjBB;1ElB0E	yiBEyezyDonBx	0zÑ	foBlBBzcl,lDic´okCà0oDgcoBBkBgBA,BA.		BB	3d1
m3mB2mBhBkBB,ê,mA	2	bh
ydBgyEc2BBfk	B	cE¬d0CzBCi	jbBcBCohn;j0kB	hl	B,CBkizB	hBxoC	DBBmiÖ0gŸBBBbeABa…›AezhAbBc;z.mBmBEå3.la0xbyBhzcdlBl	z,,iz,	1BB		z˝DlAazB0
C	i,xobecÁxeBBÛzkBkEBBB.zBBEBBogB1BB	ïB	dBc;BB	B“Be;fmefBBABzmazoBxBäBodjc
,cymD
a	EBBgBn Bgx±B“B.E		hhjjnhklxD	f	bBml	B1	B,Bnb		ekeEBfbB	fy0BBlΩlzab	i3CBn,BECAfAxBgB.jBBeBedbExlzcBdBBbBn˙02ho2;B3lao,koEjaBBBBBdBmBB30BEBÇB3Bnze1cB˚ekBlfB	
i0EcBl	BDEBBj,lfkB	Ei
cxA	x		Be	xyEBxh±mmgBBxzz3	b2fnk.;DBcBcjD	m	ocΩjfhDBn∞	y32î;2x	321iEcCBBl.	.aBoBﬁbCk›BcBiAigBmBBägnlmB„êbA	cBz	BABEbi2BBeCf2DBD11eB,BDobalehB3oEbeiadB	e1mbBBDnbDh	mBBlDBB1B›´3	o2ied1i™.f
